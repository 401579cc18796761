// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core, loads build/web from a server on 127.0.0.1, is given each
// real game's files through its file input, and the zip it offers must hold
// exactly the files tessik-game writes in the same mode (pic.NNN, view.NNN and
// descriptions.txt), its rows of pictures and of views the same statuses.
// Screenshots at 1400 and 390 pixels wide go to the out folder.
//
//   node browser_test.js PAGE_FOLDER TESSIK_GAME OUT_FOLDER
// Needs TESSIK_GAMES; exits 77 (skipped) with the reason when something is absent.
'use strict';
const fs = require('fs');
const path = require('path');
const os = require('os');
const { execFileSync } = require('child_process');
const support = require('./support');

const [pageFolder, tessikGame, outFolder] = process.argv.slice(2).map((argument) => path.resolve(argument));
const gamesFolder = support.games();
const chromium = process.env.TESSIK_CHROMIUM || '/usr/bin/chromium';
support.need(['tessik.js', 'tessik.wasm'].every((name) => fs.existsSync(path.join(pageFolder, name))),
             `${pageFolder}/tessik.js or tessik.wasm is absent: the page is not built (emscripten?)`);
support.need(fs.existsSync(chromium), `${chromium} is absent: install Debian's chromium or set TESSIK_CHROMIUM`);
support.need(gamesFolder, 'the real games are absent: set TESSIK_GAMES', true);
let puppeteer, fflate;
try {
  puppeteer = require('puppeteer-core');
  fflate = require('fflate');
} catch (error) {
  support.need(false, `puppeteer-core or fflate is absent (npm ci in build/web-npm): ${error.message}`);
}

// tessik-game's files and rows, run as `tessik-game --exact|--literal [--early] NAME OUT` beside the
// game (the mode named either way, whichever is the program's default; its pictures and views, as the
// page converts them): {files, rows: {picture: {number: status}, view: {...}}}, each table's rows by
// the heading above them.
function native(game, exact, early) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-native-'));
  let table = '';
  try {
    table = execFileSync(tessikGame, [exact ? '--exact' : '--literal', ...(early ? ['--early'] : []), path.basename(game), out],
                         { cwd: path.dirname(game), encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    table = error.stdout || '';  // status 1: some pictures or views did not convert
  }
  const files = {};
  for (const name of fs.readdirSync(out)) files[name] = fs.readFileSync(path.join(out, name));
  fs.rmSync(out, { recursive: true, force: true });
  const rows = { picture: {}, view: {} };
  let kind = null;
  for (const line of table.split('\n')) {
    const heading = /^ *(picture|view) /.exec(line);
    if (heading) kind = heading[1];
    if (!/^ *\d+ /.test(line) || !kind) continue;
    rows[kind][Number(line.slice(0, 7))] = line.slice(7 + 2 + 10 + 2 + 10 + 2);
  }
  return { files, rows };
}

// The page's rows of one table: [number, status] each.
function pageRows(page, table) {
  return page.$$eval(`#${table} tr[data-number]`, (trs) =>
    trs.map((tr) => [Number(tr.dataset.number), tr.querySelector('.status').textContent]));
}

// The downloads the browser has finished writing, told by its DevTools events: a file is read only
// once the browser says it is complete, never while it is still being written.
function downloadsOf(cdp) {
  const names = new Map(), completed = [];
  cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
  cdp.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') completed.push(names.get(event.guid));
  });
  return completed;
}

async function waitForDownload(folder, completed, seconds) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (completed.length > 0) return path.join(folder, completed.shift());
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no download arrived');
}

// Screenshots of a report's views: their table, the first view (the worst), and the first with a
// description, each once the first sheets there are drawn.
async function screenshotViews(page, prefix) {
  await page.$eval('#views', (element) => element.scrollIntoView());
  await page.screenshot({ path: `${prefix}-views.png` });
  for (const [selector, name] of [['section.view', 'view'], ['section.view:has(.description)', 'view-description']]) {
    if (!(await page.$(selector))) continue;
    const drawn = `${selector}:has(.drawing)`;
    if (await page.$(drawn)) {
      await page.$eval(drawn, (element) => element.scrollIntoView());
      await page.waitForSelector(`${drawn} .drawing[data-drawn="true"] img`, { timeout: 60000 });
      await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode().catch(() => {}))));
    }
    await page.$eval(selector, (element) => element.scrollIntoView());
    await page.screenshot({ path: `${prefix}-${name}.png` });
  }
}

async function main() {
  const server = await support.serve(pageFolder);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-downloads-'));
  fs.mkdirSync(outFolder, { recursive: true });
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile,
                                           args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
  const failures = [];
  const check = (ok, what) => { if (!ok) failures.push(what); };
  const outside = [];
  try {
    const page = await browser.newPage();
    // Nothing may leave the machine: every request must go to the page's own server (or be one of its blobs).
    page.on('request', (request) => {
      const url = request.url();
      if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) outside.push(url);
    });
    page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
    const cdp = await page.createCDPSession();
    const completed = downloadsOf(cdp);
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
    const games = fs.readdirSync(gamesFolder).filter((name) => fs.statSync(path.join(gamesFolder, name)).isDirectory()).sort();
    // Every game in the exact conversion (the page's default), the first two literally too, and one
    // with its views for early SCI0 interpreters.
    // The page as it opens, before anything is given; its policy lets it load nothing from elsewhere.
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForSelector('body[data-state="ready"]');
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
    check(/default-src 'none'/.test(policy) && /script-src 'self' 'wasm-unsafe-eval';/.test(policy) &&
          /connect-src 'self';/.test(policy), `the page's policy is "${policy}"`);
    for (const width of [1400, 390]) {
      await page.setViewport({ width, height: width > 500 ? 700 : 844 });
      await page.screenshot({ path: path.join(outFolder, `page-opened-${width}.png`) });
    }
    const runs = games.flatMap((game, i) => [{ game, exact: true }, ...(i < 2 ? [{ game, exact: false }] : [])]);
    runs.push({ game: games.includes('g004') ? 'g004' : games[0], exact: true, early: true });
    const shots = new Set();
    // The views of two games, shown worst first: g001's bad views, g011's wide cels and descriptions.
    const viewShots = new Set(['g001', 'g011'].filter((game) => games.includes(game)));
    if (viewShots.size === 0) viewShots.add(games[0]);
    const bundles = [];
    for (const { game, exact, early } of runs) {
      const folder = path.join(gamesFolder, game);
      const label = `${game} (${exact ? 'exact' : 'literal'}${early ? ', early views' : ''})`;
      await page.setViewport({ width: 1400, height: 900 });
      await page.goto(origin + '/', { waitUntil: 'load' });
      await page.waitForSelector('body[data-state="ready"]');
      if (!exact) await page.click('#literal');
      if (early) await page.click('#early');
      // The first run gives a folder (as the folder picker does) holding the game's folder beside a
      // file far past the page's limits, with another in the game's folder (a manual, say): neither is
      // read. The others give the game's files.
      const viaFolder = runs[0].game === game && runs[0].exact === exact && !early;
      const input = await page.$(viaFolder ? '#folder' : '#files');
      let files = fs.readdirSync(folder).map((name) => path.join(folder, name)).filter((file) => fs.statSync(file).isFile());
      if (viaFolder) {
        const bundle = path.join(downloads, '..', path.basename(downloads) + '-bundle');
        fs.mkdirSync(path.join(bundle, game), { recursive: true });
        for (const file of files) fs.copyFileSync(file, path.join(bundle, game, path.basename(file)));
        fs.writeFileSync(path.join(bundle, 'manual.bin'), Buffer.alloc(40 * 1024 * 1024));
        fs.writeFileSync(path.join(bundle, game, 'manual.pdf'), Buffer.alloc(40 * 1024 * 1024));
        files = [bundle];
        bundles.push(bundle);
      }
      const started = Date.now();
      await input.uploadFile(...files);
      await page.waitForSelector('body[data-state="done"], body[data-state="failed"]', { timeout: 600000 });
      const seconds = (Date.now() - started) / 1000;
      const state = await page.$eval('body', (body) => body.dataset.state);
      const expected = native(folder, exact, early);
      if (state !== 'done') {
        const error = await page.$eval('#error', (element) => element.textContent);
        failures.push(`${label}: the page failed: ${error}`);
        continue;
      }
      const link = await page.$eval('#download', (a) => ({ download: a.download, href: a.href }));
      check(link.download.endsWith('.zip'), `${label}: the download is named ${link.download}, not ….zip`);
      // Loose files name no folder: the zip is named after the game's folder when the folder itself is given.
      check(link.download === (viaFolder ? `${game}-sci.zip` : 'game-sci.zip'), `${label}: the zip is named ${link.download}`);
      for (const name of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, name));
      await page.click('#download');
      const zip = fflate.unzipSync(fs.readFileSync(await waitForDownload(downloads, completed, 60)));
      const got = Object.keys(zip).sort(), want = Object.keys(expected.files).sort();
      check(JSON.stringify(got) === JSON.stringify(want),
            `${label}: the zip holds ${got.length} files (${got.slice(0, 5)}…), tessik-game wrote ${want.length}`);
      let same = 0;
      for (const name of want) {
        if (zip[name] && Buffer.compare(Buffer.from(zip[name]), expected.files[name]) === 0) same += 1;
        else failures.push(`${label}: ${name} differs from tessik-game's`);
      }
      // The advice after a literal translation too large to load names each one's way to the exact one.
      const asTessikGame = (status) => status.replace('(the page without its literal switch)',
                                                      '(tessik-game without --literal)');
      const counted = {};
      for (const [kind, table] of [['picture', 'rows'], ['view', 'view-rows']]) {
        const rows = await pageRows(page, table);
        const want = expected.rows[kind];
        counted[kind] = rows.length;
        check(rows.length === Object.keys(want).length,
              `${label}: the page shows ${rows.length} ${kind} rows, tessik-game printed ${Object.keys(want).length}`);
        for (const [number, status] of rows)
          check(want[number] === asTessikGame(status),
                `${label}: ${kind} ${number}: the page says "${status}", tessik-game "${want[number]}"`);
      }
      // The next step says what the views' rows say, and where the patch files are.
      const step = await page.$eval('#next-step', (element) => element.textContent).catch(() => '');
      const viewsNot = Object.values(expected.rows.view).filter((status) => !status.startsWith('converted')).length;
      const viewsSaid = viewsNot > 0 ? `${viewsNot} ${viewsNot === 1 ? 'view' : 'views'} did not convert`
        : Object.keys(expected.rows.view).length > 0 ? 'Every view converted is exact' : 'pic.NNN';
      check(step.includes(viewsSaid) && step.includes(`are in ${link.download}`),
            `${label}: the next step does not say "${viewsSaid}" and where the patch files are: "${step}"`);
      // Every view converted is judged where its placement puts it: no cel differs.
      const differing = await page.$$eval('#view-rows tr[data-converted="true"]',
                                          (trs) => trs.map((tr) => [tr.dataset.number, tr.children[3].textContent]));
      for (const [number, cels] of differing)
        check(cels === '0', `${label}: view ${number} is judged with ${cels} cels differing`);
      console.log(`${label}: ${same} of ${want.length} files equal tessik-game's, ${counted.picture} picture rows, ` +
                  `${counted.view} view rows, ${seconds.toFixed(2)} s in the page`);
      // Screenshots of the first run of each mode: the page's top, and its worst picture with every screen open.
      if (!shots.has(exact) && !early) {
        shots.add(exact);
        const mode = exact ? 'exact' : 'literal';
        for (const width of [1400, 390]) {
          await page.setViewport({ width, height: width > 500 ? 1000 : 844 });
          await page.evaluate(() => window.scrollTo(0, 0));
          await page.screenshot({ path: path.join(outFolder, `page-${mode}-${width}.png`) });
          // The worst picture: the first one with a section of its own, or, when every picture is
          // exact, the first of the list of exact ones, opened (its screens are drawn as it opens).
          const first = await page.$('section.picture:not(.view)') ? 'section.picture:not(.view)' : '.compact details';
          await page.$eval(first, (element) => { element.scrollIntoView(); if (element.tagName === 'DETAILS') element.open = true; });
          // The screens are drawn as they come into view: wait for the first picture's.
          await page.waitForSelector(`${first} .drawing[data-drawn="true"] img`, { timeout: 60000 });
          await page.$eval(first, (element) => element.querySelectorAll('details').forEach((d) => { d.open = true; }));
          await page.waitForFunction((selector) => [...document.querySelector(selector).querySelectorAll('.drawing')]
            .every((element) => element.dataset.drawn === 'true'), { timeout: 60000 }, first);
          await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode().catch(() => {}))));
          await page.$eval(first, (element) => element.scrollIntoView());
          await page.screenshot({ path: path.join(outFolder, `page-${mode}-${width}-picture.png`) });
          if (first === '.compact details') await page.$eval(first, (element) => { element.open = false; });
          if (await page.$('#exact-pictures')) {
            await page.$eval('#exact-pictures', (element) => element.scrollIntoView());
            await page.screenshot({ path: path.join(outFolder, `page-${mode}-${width}-exact-list.png`) });
          }
        }
      }
      if (exact && !early && viewShots.has(game)) {
        viewShots.delete(game);
        for (const width of [1400, 390]) {
          await page.setViewport({ width, height: width > 500 ? 1000 : 844 });
          await screenshotViews(page, path.join(outFolder, `page-${game}-${width}`));
        }
      }
    }
    // Writing the patch files into a folder: the browser's private file system stands in for the folder
    // the person would pick. The first time they are written; the second, one is there already and the
    // page asks before replacing it: refused, nothing is written.
    {
      const game = runs[0].game;
      const expected = native(path.join(gamesFolder, game), true);
      await page.goto(origin + '/', { waitUntil: 'load' });
      await page.waitForSelector('body[data-state="ready"]');
      await page.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        for await (const [name] of root.entries()) await root.removeEntry(name, { recursive: true });
        window.showDirectoryPicker = async () => root;
      });
      const folder = path.join(gamesFolder, game);
      await (await page.$('#files')).uploadFile(...fs.readdirSync(folder).map((name) => path.join(folder, name)));
      await page.waitForSelector('body[data-state="done"]', { timeout: 600000 });
      const writeAndRead = async () => {
        await page.click('#to-folder');
        await page.waitForFunction(() => document.getElementById('folder-note').textContent !== '');
        const note = await page.$eval('#folder-note', (element) => element.textContent);
        const files = await page.evaluate(async () => {
          const root = await navigator.storage.getDirectory();
          const found = {};
          for await (const [name, handle] of root.entries())
            found[name] = [...new Uint8Array(await (await handle.getFile()).arrayBuffer())];
          return found;
        });
        await page.$eval('#folder-note', (element) => { element.textContent = ''; });
        return { note, files };
      };
      const first = await writeAndRead();
      const want = Object.keys(expected.files).sort();
      check(first.note.startsWith(`${want.length} files written into`),
            `writing into a folder: the page says "${first.note}"`);
      check(JSON.stringify(Object.keys(first.files).sort()) === JSON.stringify(want) &&
            want.every((name) => Buffer.compare(Buffer.from(first.files[name]), expected.files[name]) === 0),
            `writing into a folder: the files written differ from tessik-game's`);
      // One of them changed in the folder: the page must ask, and when refused leave it as it is.
      await page.evaluate(async (name) => {
        const root = await navigator.storage.getDirectory();
        const writable = await (await root.getFileHandle(name)).createWritable();
        await writable.write(new Uint8Array([1, 2, 3]));
        await writable.close();
      }, want[0]);
      let asked = '';
      const refuse = (dialog) => { asked = dialog.message(); dialog.dismiss(); };
      page.on('dialog', refuse);
      const second = await writeAndRead();
      page.off('dialog', refuse);
      check(asked.startsWith(`${want.length} of these files are in that folder already and would be replaced`),
            `writing into a folder again: the page asked "${asked}"`);
      check(second.note === 'Nothing was written.' && JSON.stringify(second.files[want[0]]) === '[1,2,3]',
            `writing into a folder again, refused: "${second.note}", ${want[0]} holds ${second.files[want[0]].length} bytes`);
      console.log(`into a folder: ${Object.keys(first.files).length} files as tessik-game's; asked "${asked}"`);
    }

    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-inputs-'));
    const give = async (selector, files, query = '') => {
      await page.goto(origin + '/' + query, { waitUntil: 'load' });
      await page.waitForSelector('body[data-state="ready"]');
      await (await page.$(selector)).uploadFile(...files);
      await page.waitForSelector('body[data-state="done"], body[data-state="failed"]', { timeout: 600000 });
      return page.$eval('body', (body) => body.dataset.state);
    };
    const download = async () => {
      for (const name of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, name));
      await page.click('#download');
      const file = await waitForDownload(downloads, completed, 60);
      return { name: path.basename(file), files: fflate.unzipSync(fs.readFileSync(file)) };
    };
    const pageError = () => page.$eval('#error', (element) => element.textContent);

    // A zip of a game, its files in the game's folder: the patch files of that game, named after it.
    {
      const game = games.includes('g002') ? 'g002' : games[0];
      const folder = path.join(gamesFolder, game);
      const entries = {};
      for (const name of fs.readdirSync(folder)) entries[`${game}/${name}`] = fs.readFileSync(path.join(folder, name));
      // A manual far past the limits beside the game's files: never unpacked.
      entries[`${game}/manual.pdf`] = new Uint8Array(40 * 1024 * 1024);
      const zipFile = path.join(scratch, 'upload.zip');
      fs.writeFileSync(zipFile, fflate.zipSync(entries));
      const state = await give('#files', [zipFile]);
      const expected = native(folder, true);
      if (state !== 'done') {
        failures.push(`zip of ${game}: the page failed: ${await pageError()}`);
      } else {
        const zip = await download();
        check(zip.name === `${game}-sci.zip`, `zip of ${game}: the download is named ${zip.name}`);
        const want = Object.keys(expected.files).sort();
        check(JSON.stringify(Object.keys(zip.files).sort()) === JSON.stringify(want) &&
              want.every((name) => Buffer.compare(Buffer.from(zip.files[name]), expected.files[name]) === 0),
              `zip of ${game}: the patch files differ from tessik-game's`);
        console.log(`zip of ${game}: ${want.length} patch files as tessik-game's`);
      }
    }

    // A game's files dropped on the page: the same patch files.
    {
      const game = games.includes('g002') ? 'g002' : games[0];
      const folder = path.join(gamesFolder, game);
      const expected = native(folder, true);
      await page.goto(origin + '/', { waitUntil: 'load' });
      await page.waitForSelector('body[data-state="ready"]');
      const dropped = fs.readdirSync(folder).map((name) => [name, [...fs.readFileSync(path.join(folder, name))]]);
      await page.evaluate((files) => {
        const transfer = new DataTransfer();
        for (const [name, bytes] of files) transfer.items.add(new File([new Uint8Array(bytes)], name));
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, dropped);
      await page.waitForSelector('body[data-state="done"], body[data-state="failed"]', { timeout: 600000 });
      const state = await page.$eval('body', (body) => body.dataset.state);
      const zip = state === 'done' ? await download() : { files: {} };
      const want = Object.keys(expected.files).sort();
      check(state === 'done' && JSON.stringify(Object.keys(zip.files).sort()) === JSON.stringify(want) &&
            want.every((name) => Buffer.compare(Buffer.from(zip.files[name]), expected.files[name]) === 0),
            `dropped files of ${game}: ${state === 'done' ? 'the patch files differ from tessik-game\'s' : await pageError()}`);
      console.log(`dropped files of ${game}: ${want.length} patch files as tessik-game's`);
    }

    // A game whose views cannot be read (its VIEWDIR past the reader's size for a directory): the page
    // says what tessik-game says, and converts the pictures all the same, as tessik-game does.
    {
      const game = games.includes('g002') ? 'g002' : games[0];
      const folder = path.join(scratch, 'broken', game);
      fs.mkdirSync(folder, { recursive: true });
      const original = path.join(gamesFolder, game);
      for (const name of fs.readdirSync(original)) fs.copyFileSync(path.join(original, name), path.join(folder, name));
      const viewDirectory = fs.readdirSync(folder).find((name) => /^viewdir$/i.test(name));
      if (viewDirectory) fs.writeFileSync(path.join(folder, viewDirectory), Buffer.alloc(1024 * 1024 + 1));
      let message = '';
      try {
        execFileSync(tessikGame, [game, path.join(scratch, 'broken-out')], { cwd: path.dirname(folder), stdio: 'pipe' });
      } catch (error) {
        message = error.stderr.toString().split('\n')[0].replace(/^tessik-game: /, '');
      }
      const expected = native(folder, true);
      const state = await give('#files', fs.readdirSync(folder).map((name) => path.join(folder, name)));
      const shown = state === 'done' ? await page.$eval('#views-error', (element) => element.textContent).catch(() => '') : '';
      const zip = state === 'done' ? await download() : { files: {} };
      const want = Object.keys(expected.files).sort();
      check(viewDirectory && message !== '' && shown === `The views cannot be converted: ${message}`,
            `unreadable views of ${game}: the page says "${shown}", tessik-game "${message}"`);
      check(want.length > 0 && want.every((name) => name.startsWith('pic.')) &&
            JSON.stringify(Object.keys(zip.files).sort()) === JSON.stringify(want) &&
            want.every((name) => Buffer.compare(Buffer.from(zip.files[name]), expected.files[name]) === 0),
            `unreadable views of ${game}: the zip differs from tessik-game's ${want.length} pictures`);
      console.log(`unreadable views of ${game}: "${shown}", ${want.length} pictures as tessik-game's`);
    }

    // Single pictures: each converted as tessik --exact converts it; those that stop give its reasons.
    {
      const examples = path.join(__dirname, '..', '..', 'examples');
      const pictures = fs.readdirSync(examples).filter((name) => name.endsWith('.agp')).sort()
        .map((name) => path.join(examples, name));
      const state = await give('#files', pictures);
      check(state === 'done', `single pictures: the page failed: ${state === 'done' ? '' : await pageError()}`);
      if (state === 'done') {
        const rows = await page.$$eval('#rows tr[data-number]', (trs) => trs.map((tr) => ({
          number: Number(tr.dataset.number), file: tr.dataset.file, converted: tr.dataset.converted === 'true' })));
        const zip = rows.some((row) => row.converted) ? await download() : { files: {} };
        for (const row of rows) {
          const out = path.join(scratch, 'one.sci');
          let converted = true;
          try {
            execFileSync(path.join(path.dirname(tessikGame), 'tessik'), ['--exact', path.join(examples, row.file), out],
                         { stdio: 'ignore' });
          } catch (error) {
            converted = false;
          }
          const name = `pic.${String(row.number).padStart(3, '0')}`;
          check(row.converted === converted, `single picture ${row.file}: converted ${row.converted}, tessik ${converted}`);
          if (converted)
            check(zip.files[name] && Buffer.compare(Buffer.from(zip.files[name]), fs.readFileSync(out)) === 0,
                  `single picture ${row.file}: ${name} differs from tessik --exact's`);
        }
        check(rows.length === pictures.length, `single pictures: ${rows.length} rows for ${pictures.length} files`);
        console.log(`single pictures: ${rows.length} as tessik --exact converts them`);
      }
    }

    // What the page refuses before reading: a file past its size limit, a zip that states it unpacks past it.
    {
      const large = path.join(scratch, 'vol.0');
      fs.writeFileSync(large, Buffer.alloc(40 * 1024 * 1024));
      const state = await give('#files', [large]);
      const message = await pageError();
      check(state === 'failed' && /^vol\.0 is 41,943,040 bytes, more than the \d+ MiB the page takes for one file/.test(message),
            `a file too large: the page says "${message}"`);
      const bomb = path.join(scratch, 'bomb.zip');
      fs.writeFileSync(bomb, fflate.zipSync({ 'game/vol.0': new Uint8Array(40 * 1024 * 1024) }));
      check(fs.statSync(bomb).size < 1024 * 1024, 'the zip bomb is not small');
      const bombState = await give('#files', [bomb]);
      const bombMessage = await pageError();
      check(bombState === 'failed' && /^bomb\.zip: game\/vol\.0 unpacks to 41,943,040 bytes, more than/.test(bombMessage),
            `a zip that unpacks too large: the page says "${bombMessage}"`);
      console.log(`limits: "${message}"; "${bombMessage}"`);
    }

    // A picture whose worker does not answer in time: the worker is ended, the row says so, the others go on.
    // (A game of many large pictures: a small one may convert within the millisecond.)
    {
      const game = games.includes('g004') ? 'g004' : games[0];
      const folder = path.join(gamesFolder, game);
      const files = fs.readdirSync(folder).map((name) => path.join(folder, name));
      const state = await give('#files', files, '?picture-seconds=0.001');
      const statuses = await page.$$eval('#rows .status', (cells) => cells.map((cell) => cell.textContent));
      const stopped = statuses.filter((status) => /no result after 0\.001 seconds, so the page stopped it/.test(status));
      check(state === 'done' && stopped.length > 0,
            `a picture out of time: state ${state}, ${stopped.length} of ${statuses.length} rows stopped`);
      console.log(`out of time: ${stopped.length} of ${statuses.length} pictures stopped by the page, the run ended`);
    }
    fs.rmSync(scratch, { recursive: true, force: true });
    for (const bundle of bundles) fs.rmSync(bundle, { recursive: true, force: true });

    // Files without a game get tessik-game's message. Loose files (no folder) make a game named "game".
    const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'tessik-nogame-'));
    const junk = path.join(empty, 'game');
    fs.mkdirSync(junk);
    fs.writeFileSync(path.join(junk, 'words.tok'), 'not a game');
    await page.goto(origin + '/', { waitUntil: 'load' });
    await page.waitForSelector('body[data-state="ready"]');
    await (await page.$('#files')).uploadFile(path.join(junk, 'words.tok'));
    await page.waitForSelector('body[data-state="failed"]', { timeout: 60000 });
    const shown = await page.$eval('#error', (element) => element.textContent);
    let message = '';
    try {
      execFileSync(tessikGame, ['game', path.join(empty, 'out')], { cwd: empty, encoding: 'utf8', stdio: 'pipe' });
    } catch (error) {
      message = error.stderr.trim().replace(/^tessik-game: /, '');
    }
    check(message !== '' && shown === message,
          `no game: the page says "${shown}", tessik-game "${message}"`);
    fs.rmSync(empty, { recursive: true, force: true });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  check(outside.length === 0, `requests left the machine: ${outside.slice(0, 3)}`);
  for (const failure of failures) console.error(`FAILED: ${failure}`);
  console.log(failures.length === 0 ? 'browser test passed' : `${failures.length} failures`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
