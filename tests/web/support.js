// What the page's node tests share: the real data's folders, found as the C++
// tests find them, and skipping (exit status 77, which CTest reports as
// skipped) with the reason when something they need is absent.
'use strict';
const fs = require('fs');

const skipped = 77;

function need(present, reason) {
  if (present) return;
  // Where the real data is required (CI), its absence fails the test instead.
  const required = process.env.TESSIK_REQUIRE_CORPUS === '1' && /corpus|games/.test(reason);
  console.log(`${required ? 'FAILED' : 'SKIPPED'}: ${reason}`);
  process.exit(required ? 1 : skipped);
}

function folder(variable) {
  const value = process.env[variable] || process.env[variable.replace('TESSIK_', 'TESSIK_DEFAULT_')];
  return value && fs.existsSync(value) ? value : '';
}

module.exports = { need, corpus: () => folder('TESSIK_CORPUS'), games: () => folder('TESSIK_GAMES') };
