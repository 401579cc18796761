// The WebAssembly conversions equal the native ones: every real picture of the
// corpus (every TESSIK_CORPUS_STRIDE-th, when set) converted literally and
// exactly by the page's tessik.js under node, and by the tessik program; the
// SCI files must be byte for byte the same, and a picture converts in one
// exactly when it does in the other (one that stops has no SCI file in the
// page, as in tessik-game, and its reason). The same for every real view of
// TESSIK_VIEWS, placed for late and for early SCI0 interpreters, by the page's
// tessik.js and by the tessik-view program, its row giving the reason
// tessik-view gives for one that does not convert.
//
//   node conversions_test.js PAGE_FOLDER TESSIK MEMORY_CAP (as the build names it: 128MB) TESSIK_VIEW
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFile } = require('child_process');
const support = require('./support');

const [pageFolder, tessik, capText = '128MB', tessikView] = process.argv.slice(2);
const script = path.resolve(pageFolder || '', 'tessik.js');
support.need(fs.existsSync(script) && fs.existsSync(script.replace(/js$/, 'wasm')),
             `${script} or tessik.wasm is absent: the page is not built (emscripten?)`);
const corpus = support.corpus();
support.need(corpus, 'the real pictures are absent: set TESSIK_CORPUS', true);
const viewCorpus = support.views();
support.need(viewCorpus, 'the real views are absent: set TESSIK_VIEWS', true);
support.need(tessikView && fs.existsSync(tessikView), 'the tessik-view program is not named (fourth argument)');
const stride = Math.max(1, Number(process.env.TESSIK_CORPUS_STRIDE) || 1);
const parallel = 8;

// Every file ending in `suffix` in the folders of `root`, one folder per game.
function realFiles(root, suffix) {
  const found = [];
  for (const game of fs.readdirSync(root).sort()) {
    const folder = path.join(root, game);
    if (!fs.statSync(folder).isDirectory()) continue;
    for (const name of fs.readdirSync(folder).sort())
      if (name.endsWith(suffix)) found.push(path.join(folder, name));
  }
  return found.filter((_, i) => i % stride === 0);
}

// PROGRAM [options] in out: the SCI file it writes, whether it ended with status 0, and its messages.
function native(program, options, file, out) {
  fs.rmSync(out, { force: true });
  return new Promise((resolve) => {
    execFile(program, [...options, file, out], { encoding: 'latin1' }, (error, stdout, stderr) => {
      resolve({ converted: !error, sci: fs.existsSync(out) ? fs.readFileSync(out) : Buffer.alloc(0), stderr });
    });
  });
}

// Runs `work(job, slot)` for every job, `parallel` at a time.
async function eachJob(jobs, work) {
  let next = 0;
  await Promise.all(Array.from({ length: parallel }, async (_, slot) => {
    while (next < jobs.length) await work(jobs[next++], slot);
  }));
}

// The row and SCI file of a conversion in the page's WebAssembly: `convert(pointer, size)` answers the row.
function inWasm(module, bytes, convert) {
  const pointer = module._malloc(Math.max(1, bytes.length));
  module.HEAPU8.set(bytes, pointer);
  const row = JSON.parse(module.UTF8ToString(convert(pointer, bytes.length)));
  module._free(pointer);
  const sci = Buffer.from(module.HEAPU8.slice(module._tessik_sci_data(),
                                              module._tessik_sci_data() + module._tessik_sci_size()));
  return { row, sci };
}

// A description's line of descriptions.txt comes out of the WebAssembly byte for byte: a byte above
// 0x7F as it is (no real game's description has one), a tab escaped as tessik-game escapes it. The
// view: one loop of one 1 x 1 cel, then its description "Caf\xE9<tab>x".
function descriptionBytes(module) {
  const text = [0x43, 0x61, 0x66, 0xE9, 0x09, 0x78];
  // Header (1 loop, the description at 15, the loop at 7); the loop (1 cel, at 7 + 3); the cel (1 x 1,
  // clear key 0, one pixel of colour 1); the description, ended by 00.
  const view = [1, 1, 1, 15, 0, 7, 0, 1, 3, 0, 1, 1, 0, 0x11, 0, ...text, 0];
  const { row } = inWasm(module, new Uint8Array(view), (pointer, size) => module._tessik_convert_view(pointer, size, 7, 0));
  const line = Buffer.from(row.description_line || '', 'latin1');
  const want = Buffer.from([...Buffer.from('007\t'), 0x43, 0x61, 0x66, 0xE9, 0x5C, 0x74, 0x78, 0x0A]);
  console.log(`a description's line: ${JSON.stringify(row.description_line)}`);
  return row.converted && Buffer.compare(line, want) === 0
    ? [] : [`a description's line: ${JSON.stringify(row)} is not the bytes ${want.toString('latin1')}`];
}

// Every real view in WebAssembly and by tessik-view, for late and for early SCI0 interpreters: the
// same view patch files, byte for byte, and for one that does not convert the same reason.
async function views(module, scratch, failures) {
  const files = realFiles(viewCorpus, '.agv');
  support.need(files.length > 0, `no .agv views in ${viewCorpus}`, true);
  const counts = { views: 0, converted: 0, refused: 0 };
  const jobs = files.flatMap((file) => [{ file, early: 0 }, { file, early: 1 }]);
  await eachJob(jobs, async ({ file, early }, slot) => {
    const { row, sci } = inWasm(module, fs.readFileSync(file),
                                (pointer, size) => module._tessik_convert_view(pointer, size, 0, early));
    const expected = await native(tessikView, early ? ['--early'] : [], file, path.join(scratch, `${slot}.view`));
    const label = `${path.relative(viewCorpus, file)}${early ? ' (early)' : ''}`;
    if (row.converted !== expected.converted)
      failures.push(`${label}: converted ${row.converted} in WebAssembly ("${row.status}"), ${expected.converted} by tessik-view`);
    else if (row.converted && Buffer.compare(sci, expected.sci) !== 0)
      failures.push(`${label}: ${sci.length} bytes in WebAssembly differ from tessik-view's ${expected.sci.length}`);
    else if (!row.converted && (sci.length !== 0 || !expected.stderr.trim().endsWith(`: ${row.status}`)))
      failures.push(`${label}: in WebAssembly "${row.status}" (${sci.length} bytes), tessik-view "${expected.stderr.trim()}"`);
    counts.views += 1;
    counts.converted += row.converted ? 1 : 0;
    counts.refused += row.converted ? 0 : 1;
  });
  console.log(`${counts.views} views, late and early: ${counts.converted} converted, ${counts.refused} refused, ` +
              'as tessik-view does');
  failures.push(...descriptionBytes(module));
  failures.push(...earlyPlacementJudged(module, files));
  // The refusals must have been met (the bad and 256-colour views of the real games), or the test would
  // not show they agree.
  if (stride === 1 && counts.refused === 0) failures.push('no view was refused: the real views lack their bad ones');
}

// A view converted for early SCI0 interpreters is judged as one places it, a row higher: every pixel
// matches; judged as a late one places it, its cels are a row off. The first real view that converts.
function earlyPlacementJudged(module, files) {
  const measure = (agi, sci, early) => {
    const [a, s] = [module._malloc(agi.length), module._malloc(Math.max(1, sci.length))];
    module.HEAPU8.set(agi, a);
    module.HEAPU8.set(sci, s);
    const figures = JSON.parse(module.UTF8ToString(module._tessik_measure_view(a, agi.length, s, sci.length, early, 0)));
    module._free(a);
    module._free(s);
    return figures;
  };
  for (const file of files) {
    const agi = fs.readFileSync(file);
    const { row, sci } = inWasm(module, agi, (pointer, size) => module._tessik_convert_view(pointer, size, 0, 1));
    if (!row.converted) continue;
    const label = `${path.relative(viewCorpus, file)} converted early`;
    const early = measure(agi, sci, 1), late = measure(agi, sci, 0);
    console.log(`${label}: judged early, ${early.matching} of ${early.judged} pixels match; ` +
                `judged late, ${late.differing} of ${late.cels} cels differ`);
    return early.compared && early.matching === early.judged && early.differing === 0 && late.differing > 0 ? []
      : [`${label}: judged early ${JSON.stringify(early)}, judged late ${JSON.stringify(late)}`];
  }
  return ['no real view converts'];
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
  failures.push(...viewMemoryCap(module));
  return failures;
}

// A view of 1,284 bytes whose 255 loops are one loop of 255 cels, all one 255 x 255 cel: drawn, its
// cels would take 4 GB. Its conversion answers (too large to load); drawing it for the report runs out
// of the worker's memory and says so, and the module converts the next view as before.
function viewMemoryCap(module) {
  const loops = 255, cels = 255, side = 255;
  const loopAt = 5 + 2 * loops, celAt = loopAt + 1 + 2 * cels;
  const bytes = new Uint8Array(celAt + 3 + side);  // the cel's rows: each one 00, all transparent
  bytes.set([1, 1, loops, 0, 0]);
  for (let i = 0; i < loops; ++i) bytes.set([loopAt & 255, loopAt >> 8], 5 + 2 * i);
  bytes[loopAt] = cels;
  for (let i = 0; i < cels; ++i) bytes.set([(celAt - loopAt) & 255, (celAt - loopAt) >> 8], loopAt + 1 + 2 * i);
  bytes.set([side, side, 0], celAt);
  const failures = [];
  const { row } = inWasm(module, bytes, (pointer, size) => module._tessik_convert_view(pointer, size, 0, 0));
  if (row.converted || !/^the SCI view is \d+ bytes, over the 65520/.test(row.status))
    failures.push(`the memory cap, a view: its conversion answered ${JSON.stringify(row).slice(0, 200)}`);
  const pointer = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, pointer);
  const measured = JSON.parse(module.UTF8ToString(module._tessik_measure_view(pointer, bytes.length, 0, 0, 0, 1)));
  module._free(pointer);
  if (measured.problem !== `not enough memory: the page gives one worker at most ${capText}`)
    failures.push(`the memory cap, a view: drawing it answered ${JSON.stringify(measured).slice(0, 200)}`);
  if (module.HEAPU8.length > cap) failures.push(`the memory cap, a view: the module took ${module.HEAPU8.length} bytes`);
  const real = realFiles(viewCorpus, '.agv')[0];
  const after = inWasm(module, fs.readFileSync(real), (p, size) => module._tessik_convert_view(p, size, 0, 0));
  const again = inWasm(module, fs.readFileSync(real), (p, size) => module._tessik_convert_view(p, size, 0, 0));
  if (!after.row.converted || Buffer.compare(after.sci, again.sci) !== 0)
    failures.push(`the memory cap, a view: after it, ${path.relative(viewCorpus, real)} does not convert as before`);
  console.log(`memory cap, a view: "${row.status}"; drawn: "${measured.problem}"`);
  return failures;
}

async function main() {
  const module = await support.loadTessik(pageFolder);
  const files = realFiles(corpus, '.agp');
  support.need(files.length > 0, `no .agp pictures in the corpus ${corpus}`, true);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-wasm-'));
  const failures = [];
  const counts = { pictures: 0, converted: 0, stopped: 0 };
  let pictureFailures = 0;
  try {
    const jobs = files.flatMap((file) => [false, true].map((exact) => ({ file, exact })));
    await eachJob(jobs, async ({ file, exact }, slot) => {
      const { row, sci } = inWasm(module, fs.readFileSync(file), (pointer, size) =>
        module._tessik_convert_stream(pointer, size, 0, exact ? 1 : 0));
      const expected = await native(tessik, exact ? ['--exact'] : [], file, path.join(scratch, `${slot}.sci`));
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
    });
    pictureFailures = failures.length;
    await views(module, scratch, failures);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  failures.push(...await memoryCap());
  for (const failure of failures.slice(0, 20)) console.error(`FAILED: ${failure}`);
  console.log(`${counts.pictures} conversions (${files.length} pictures, both modes): ${counts.converted} converted, ` +
              `${counts.stopped} stopped; ${pictureFailures} differ from tessik's`);
  // The stops must have been met, or the test would not show they agree.
  if (stride === 1 && counts.stopped === 0) failures.push('no picture stopped: the corpus lacks its stopping pictures');
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
