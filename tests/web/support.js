// What the page's node tests share: the real data's folders, found as the C++
// tests find them, and skipping (exit status 77, which CTest reports as
// skipped) with the reason when something they need is absent.
'use strict';
const fs = require('fs');

const skipped = 77;

// `realData`: what is missing is the real pictures or games, whose absence fails the test where
// they are required (TESSIK_REQUIRE_CORPUS=1, as in CI).
function need(present, reason, realData = false) {
  if (present) return;
  const required = realData && process.env.TESSIK_REQUIRE_CORPUS === '1';
  console.log(`${required ? 'FAILED' : 'SKIPPED'}: ${reason}`);
  // The note CTest's summary of skipped tests prints (tests/skip_summary.cmake).
  const notes = process.env.TESSIK_SKIP_NOTES, name = process.env.TESSIK_TEST_NAME;
  if (!required && notes && name) {
    fs.mkdirSync(notes, { recursive: true });
    fs.writeFileSync(require('path').join(notes, name), `${name}: ${reason}\n`);
  }
  process.exit(required ? 1 : skipped);
}

function folder(variable) {
  const value = process.env[variable] || process.env[variable.replace('TESSIK_', 'TESSIK_DEFAULT_')];
  return value && fs.existsSync(value) ? value : '';
}

// The page's tessik.js in node, its WebAssembly read from tessik.wasm beside it (as the page's
// workers get it compiled, not fetched).
function loadTessik(folder, options = {}) {
  const path = require('path');
  const compiled = new WebAssembly.Module(fs.readFileSync(path.join(folder, 'tessik.wasm')));
  return require(path.resolve(folder, 'tessik.js'))({
    ...options,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
  });
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain',
                '.wasm': 'application/wasm' };

// A static server for the page's folder, on 127.0.0.1 and a port the system picks.
function serve(folder) {
  const http = require('http'), path = require('path');
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(path.resolve(folder), name === '/' ? 'index.html' : name);
    if (!file.startsWith(path.resolve(folder)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = { need, loadTessik, serve, corpus: () => folder('TESSIK_CORPUS'), games: () => folder('TESSIK_GAMES'),
                   views: () => folder('TESSIK_VIEWS') };
