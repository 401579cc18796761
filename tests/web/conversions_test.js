// The WebAssembly conversions equal the native ones: every real picture of the
// corpus (every TESSIK_CORPUS_STRIDE-th, when set) converted literally and
// exactly by the page's tessik.js under node, and by the tessik program; the
// SCI files must be byte for byte the same, and a picture converts in one
// exactly when it does in the other (one that stops has no SCI file in the
// page, as in tessik-game, and its reason).
//
//   node conversions_test.js PAGE_FOLDER TESSIK MEMORY_CAP (as the build names it: 128MB)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFile } = require('child_process');
const support = require('./support');

const [pageFolder, tessik, capText = '128MB'] = process.argv.slice(2);
const script = path.resolve(pageFolder || '', 'tessik.js');
support.need(fs.existsSync(script) && fs.existsSync(script.replace(/js$/, 'wasm')),
             `${script} or tessik.wasm is absent: the page is not built (emscripten?)`);
const corpus = support.corpus();
support.need(corpus, 'the real pictures are absent: set TESSIK_CORPUS', true);
const stride = Math.max(1, Number(process.env.TESSIK_CORPUS_STRIDE) || 1);
const parallel = 8;

function pictures() {
  const found = [];
  for (const game of fs.readdirSync(corpus).sort()) {
    const folder = path.join(corpus, game);
    if (!fs.statSync(folder).isDirectory()) continue;
    for (const name of fs.readdirSync(folder).sort())
      if (name.endsWith('.agp')) found.push(path.join(folder, name));
  }
  return found.filter((_, i) => i % stride === 0);
}

// tessik [--exact] in out: the SCI file it writes and whether it ended with status 0.
function native(file, exact, out) {
  return new Promise((resolve) => {
    execFile(tessik, [...(exact ? ['--exact'] : []), file, out], { stdio: 'ignore' }, (error) => {
      resolve({ converted: !error, sci: fs.existsSync(out) ? fs.readFileSync(out) : Buffer.alloc(0) });
    });
  });
}

// The build caps a module's memory (what one of the page's workers may take): a literal
// conversion of a stream of pen plots half the cap long, whose SCI file would be three
// times as large, must run out of memory and say so, not take more.
const cap = Number(capText.replace(/MB$/, '')) * 1024 * 1024;
async function memoryCap() {
  const module = await support.loadTessik(pageFolder, { printErr: () => {} });
  const size = Math.floor(cap / 2);
  const pointer = module._malloc(size);
  if (!pointer) return [`the memory cap: ${size} bytes could not be had at all`];
  const heap = module.HEAPU8;
  heap.set([0xF0, 0x01, 0xFA], pointer);  // visual colour 1, then plots at (10, 20) to the end
  for (let i = 3; i < size; ++i) heap[pointer + i] = i % 2 === 1 ? 10 : 20;
  const answer = JSON.parse(module.UTF8ToString(module._tessik_convert_stream(pointer, size, 0, 0)));
  const failures = [];
  if (answer.error !== `not enough memory: the page gives one worker at most ${capText}`)
    failures.push(`the memory cap: the conversion answered ${JSON.stringify(answer).slice(0, 200)}`);
  if (module.HEAPU8.length > cap) failures.push(`the memory cap: the module took ${module.HEAPU8.length} bytes`);
  if (module.HEAPU8.length < cap / 2) failures.push('the memory cap: the conversion never came near the cap');
  console.log(`memory cap: ${JSON.stringify(answer.error)} at ${module.HEAPU8.length} bytes`);
  return failures;
}

async function main() {
  const module = await support.loadTessik(pageFolder);
  const files = pictures();
  support.need(files.length > 0, `no .agp pictures in the corpus ${corpus}`, true);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-wasm-'));
  const failures = [];
  const counts = { pictures: 0, converted: 0, stopped: 0 };
  try {
    const jobs = files.flatMap((file) => [false, true].map((exact) => ({ file, exact })));
    let next = 0;
    const work = async (slot) => {
      while (next < jobs.length) {
        const { file, exact } = jobs[next++];
        const bytes = fs.readFileSync(file);
        const pointer = module._malloc(Math.max(1, bytes.length));
        module.HEAPU8.set(bytes, pointer);
        const row = JSON.parse(module.UTF8ToString(
          module._tessik_convert_stream(pointer, bytes.length, 0, exact ? 1 : 0)));
        module._free(pointer);
        const sci = Buffer.from(module.HEAPU8.slice(module._tessik_sci_data(),
                                                    module._tessik_sci_data() + module._tessik_sci_size()));
        const expected = await native(file, exact, path.join(scratch, `${slot}.sci`));
        const label = `${path.relative(corpus, file)} (${exact ? 'exact' : 'literal'})`;
        if (row.converted !== expected.converted)
          failures.push(`${label}: converted ${row.converted} in WebAssembly ("${row.status}"), ${expected.converted} natively`);
        // A stop leaves tessik's output cut short, and no SCI file in a game's row.
        if (row.sci_bytes === undefined) {
          if (sci.length !== 0 || !/^(unknown picture code|picture data cut short)/.test(row.status))
            failures.push(`${label}: stopped in WebAssembly with ${sci.length} bytes, "${row.status}"`);
        } else if (Buffer.compare(sci, expected.sci) !== 0) {
          failures.push(`${label}: ${sci.length} bytes in WebAssembly differ from tessik's ${expected.sci.length}`);
        }
        counts.pictures += 1;
        counts.converted += row.converted ? 1 : 0;
        counts.stopped += row.sci_bytes === undefined ? 1 : 0;
      }
    };
    await Promise.all(Array.from({ length: parallel }, (_, slot) => work(slot)));
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  const differing = failures.length;
  failures.push(...await memoryCap());
  for (const failure of failures.slice(0, 20)) console.error(`FAILED: ${failure}`);
  console.log(`${counts.pictures} conversions (${files.length} pictures, both modes): ${counts.converted} converted, ` +
              `${counts.stopped} stopped; ${differing} differ from tessik's`);
  // The stops must have been met, or the test would not show they agree.
  if (stride === 1 && counts.stopped === 0) failures.push('no picture stopped: the corpus lacks its stopping pictures');
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
