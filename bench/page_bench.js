// The browser page against tessik-game: whole games converted in Debian's
// chromium (headless, from a server on 127.0.0.1) and by tessik-game natively,
// in both modes; the page's files' size and how long it takes to load. The
// fastest of the runs of each is kept. Run by bench/page.
//
//   node page_bench.js PAGE_FOLDER TESSIK_GAME RUNS GAME_FOLDER...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const support = require('../tests/web/support');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const [pageFolder, tessikGame, runsText, ...games] = process.argv.slice(2);
const runs = Number(runsText) || 5;
const chromium = process.env.TESSIK_CHROMIUM || '/usr/bin/chromium';
function seconds(start) { const [s, ns] = process.hrtime(start); return s + ns / 1e9; }
const fastest = (values) => Math.min(...values);
const ms = (value) => `${(value * 1000).toFixed(0)} ms`;

function native(folder, flags) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-bench-native-'));
  const start = process.hrtime();
  try {
    execFileSync(tessikGame, [...flags, folder, path.join(out, 'o')], { stdio: 'ignore' });
  } catch (error) {
    // status 1: some pictures did not convert
  }
  const took = seconds(start);
  fs.rmSync(out, { recursive: true, force: true });
  return took;
}

async function main() {
  const files = fs.readdirSync(pageFolder).filter((name) => fs.statSync(path.join(pageFolder, name)).isFile());
  const total = files.reduce((sum, name) => sum + fs.statSync(path.join(pageFolder, name)).size, 0);
  console.log(`machine: ${os.cpus().length} cores, ${os.cpus()[0].model}, ${new Date().toISOString().slice(0, 10)}`);
  console.log(`page files: ${files.length}, ${(total / 1024).toFixed(0)} KiB in all (` +
              files.map((name) => `${name} ${(fs.statSync(path.join(pageFolder, name)).size / 1024).toFixed(0)} KiB`)
                .join(', ') + ')');
  const server = await support.serve(pageFolder);
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-bench-chromium-'));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile,
                                           args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
  try {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.setViewport({ width: 1400, height: 900 });
    // Loading: the page until its load event, and its first worker until the WebAssembly is ready.
    const loads = [], workers = [];
    for (let i = 0; i < runs; ++i) {
      await page.goto(origin, { waitUntil: 'load' });
      loads.push(await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd / 1000));
      workers.push(await page.evaluate(() => new Promise((resolve) => {
        const start = performance.now();
        const worker = new Worker('worker.js');
        WebAssembly.compileStreaming(fetch('tessik.wasm')).then((compiled) => {
          worker.postMessage({ type: 'init', compiled });
          worker.postMessage({ id: 1, type: 'measure', agi: new Uint8Array([0xff]), sci: new Uint8Array(0),
                               exact: false, converted: false, images: false });
        });
        worker.onmessage = () => { resolve((performance.now() - start) / 1000); worker.terminate(); };
      })));
    }
    console.log(`load (no cache, 127.0.0.1): page ${ms(fastest(loads))}; tessik.wasm fetched and compiled and a worker's module ready ` +
                `${ms(fastest(workers))}`);
    for (const folder of games) {
      const game = path.basename(folder);
      const gameFiles = fs.readdirSync(folder).map((name) => path.join(folder, name));
      for (const exact of [true, false]) {
        const page_ = { total: [], zip: [], wall: [], steps: [] };
        for (let i = 0; i < runs; ++i) {
          await page.goto(origin, { waitUntil: 'load' });
          await page.waitForSelector('body[data-state="ready"]');
          if (!exact) await page.click('#literal');
          const start = process.hrtime();
          await (await page.$('#files')).uploadFile(...gameFiles);
          await page.waitForSelector('body[data-state="done"]', { timeout: 600000 });
          page_.wall.push(seconds(start));
          const timings = JSON.parse(await page.$eval('body', (body) => body.dataset.timings));
          page_.total.push(timings.total);
          page_.zip.push(timings.to_zip);
          page_.steps.push(timings);
        }
        const flags = [exact ? '--exact' : '--literal'];
        const plain = [], report = [];
        for (let i = 0; i < runs; ++i) {
          plain.push(native(folder, flags));
          report.push(native(folder, [...flags, '--report']));
        }
        const p = fastest(page_.total), z = fastest(page_.zip), n = fastest(plain), r = fastest(report);
        console.log(`${game}, ${exact ? 'exact' : 'literal'}: the page's zip ${ms(z)} after the files are given ` +
                    `(tessik-game ${ms(n)}: ${(z / n).toFixed(1)}x); its report ${ms(p)} (tessik-game --report ` +
                    `${ms(r)}: ${(p / r).toFixed(1)}x); ${ms(fastest(page_.wall))} as the test driver sees it`);
        const best = page_.steps.find((step) => step.total === p);
        console.log(`  the page's fastest run: reading the files ${ms(best.reading)}, starting and reading the game ` +
                    `${ms(best.starting)}, converting ${ms(best.converting)}, the zip ${ms(best.zipping)}, judging ` +
                    `${ms(best.judging)}, the report's page ${ms(best.reporting)}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
