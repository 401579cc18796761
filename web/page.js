// tessik's page: a game's files in, every picture and view converted by workers
// running tessik's WebAssembly, then the report (totals, the worst pictures first,
// each picture's AGI and SCI screens side by side, then the views, each one's cels
// in both formats) and the patch files as a zip, as tessik-game writes them.
'use strict';

// What the page takes: a game is a few megabytes; anything far larger is refused before it is read.
const limits = {
  files: 1024,                    // files in one input (a game has a few dozen)
  fileBytes: 16 * 1024 * 1024,    // one file, or one inside a zip (a game reaches 1 MiB of a volume)
  totalBytes: 32 * 1024 * 1024,   // all of the game's files (each worker holds a copy)
  zipBytes: 256 * 1024 * 1024,    // a zip of a game, read whole to be unpacked
  pictureSeconds: 120,            // one picture's (or view's) conversion before its worker is ended
  openSeconds: 120,               // a worker's start and its reading of the game's directory
};
// A test may give a picture less time (never more): ?picture-seconds=N.
const askedSeconds = Number(new URLSearchParams(location.search).get('picture-seconds'));
if (askedSeconds > 0 && askedSeconds < limits.pictureSeconds) limits.pictureSeconds = askedSeconds;
const mostWorkers = 8;  // each may take 128 MiB at most (the WebAssembly build's cap)
const agpPattern = /\.agp$/i;
// The files the game reader reads: its directories (PICDIR, LOGDIR, ... in v2; <id>DIR or DIRS in v3)
// and its volume files (VOL.n, <id>VOL.n). It lists the others but never reads them.
const directoryPattern = /^(.+dir|dirs)$/i;
const volumePattern = /vol\.\d+$/i;
function readByGame(name) { return directoryPattern.test(name) || volumePattern.test(name); }

const $ = (id) => document.getElementById(id);

function escaped(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;',
                                                    "'": '&#39;' })[c]);
}

function withCommas(value) { return Math.round(value).toLocaleString('en-US'); }

function megabytes(bytes) { return (bytes / (1024 * 1024)).toFixed(0) + ' MiB'; }

function pictureName(number) { return String(number).padStart(3, '0'); }
// Bytes of a string whose characters each stand for one byte (a view's description as the worker sends it).
function bytesOf(text) { return Uint8Array.from(text, (c) => c.charCodeAt(0)); }

// The share in percent, rounded down as tessik's report does: one differing pixel never shows 100.00%.
function percentage(match) {
  const share = match[1] === 0 ? 1 : match[0] / match[1];
  return (Math.floor(share * 10000) / 100).toFixed(2) + '%';
}
function share(match) { return match[1] === 0 ? 1 : match[0] / match[1]; }
function shareClass(value) { return value >= 1 ? 'ok' : value >= 0.99 ? 'near' : value >= 0.9 ? 'off' : 'bad'; }
function shareCell(match) { return `<td class="${shareClass(share(match))}">${percentage(match)}</td>`; }
const screens = ['visual', 'priority', 'control'];
function worst(figures) {
  return screens.map((s) => figures.match[s]).reduce((a, b) => (share(b) < share(a) ? b : a));
}

class InputProblem extends Error {}

// ---- Reading what the person gives -------------------------------------------------------------

function checkSizes(items) {
  if (items.length > limits.files)
    throw new InputProblem(`${items.length} files: the page takes at most ${limits.files} at a time`);
  let total = 0;
  for (const item of items) {
    if (item.size > limits.fileBytes)
      throw new InputProblem(`${item.path} is ${withCommas(item.size)} bytes, more than the ${megabytes(limits.fileBytes)} ` +
                             'the page takes for one file: no AGI game file is so large');
    total += item.size;
  }
  if (total > limits.totalBytes)
    throw new InputProblem(`the files hold ${withCommas(total)} bytes, more than the ${megabytes(limits.totalBytes)} ` +
                           'the page takes at a time');
}

// Each file as {path, size, read()}: from a file input (with its folder path), or from a drop.
function fromFileList(list) {
  return [...list].map((file) => ({ path: file.webkitRelativePath || file.name, size: file.size,
                                    read: async () => new Uint8Array(await file.arrayBuffer()) }));
}

async function fromDrop(dataTransfer) {
  const entries = [...dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
    .filter(Boolean);
  if (entries.length === 0) return fromFileList(dataTransfer.files);
  const items = [];
  const walk = async (entry) => {
    if (items.length > limits.files) return;
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      items.push({ path: entry.fullPath.replace(/^\//, ''), size: file.size,
                   read: async () => new Uint8Array(await file.arrayBuffer()) });
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0) break;
        for (const child of batch) await walk(child);
      }
    }
  };
  for (const entry of entries) await walk(entry);
  return items;
}

// A zip's files, refused whole when it states sizes past the limits (its inflating stops at the stated
// size). Only the files the game reader reads are unpacked; the others stand in it empty, or, for
// single pictures, as they are (.agp files).
function unzipped(bytes, zipName) {
  let total = 0, count = 0;
  let result;
  const skipped = [];
  try {
    result = fflate.unzipSync(bytes, {
      filter(file) {
        if (file.name.endsWith('/')) return false;
        if (++count > limits.files)
          throw new InputProblem(`${zipName} holds more than ${limits.files} files`);
        if (!readByGame(baseName(file.name)) && !agpPattern.test(file.name)) {
          skipped.push(file.name);
          return false;
        }
        if (file.originalSize > limits.fileBytes)
          throw new InputProblem(`${zipName}: ${file.name} unpacks to ${withCommas(file.originalSize)} bytes, more than ` +
                                 `the ${megabytes(limits.fileBytes)} the page takes for one file`);
        total += file.originalSize;
        if (total > limits.totalBytes)
          throw new InputProblem(`${zipName} unpacks to more than the ${megabytes(limits.totalBytes)} the page takes`);
        return true;
      },
    });
  } catch (error) {
    if (error instanceof InputProblem) throw error;
    throw new InputProblem(`${zipName} cannot be read as a zip: ${error.message}`);
  }
  const empty = new Uint8Array(0);
  return [...Object.entries(result).map(([path, data]) => ({ path, bytes: data })),
          ...skipped.map((path) => ({ path, bytes: empty }))];
}

function folderOf(path) { const i = path.lastIndexOf('/'); return i < 0 ? '' : path.slice(0, i); }
function baseName(path) { return path.slice(path.lastIndexOf('/') + 1); }

// What to convert: {kind: 'game', name, folder, files: [{name, bytes}]} or {kind: 'pictures', name, pictures}.
// Only the game's directory and volume files are read (a folder given may hold far more), once their
// sizes pass.
async function gather(given) {
  let items = given;
  let name = '';
  if (items.length === 1 && /\.zip$/i.test(items[0].path)) {
    if (items[0].size > limits.zipBytes)
      throw new InputProblem(`${items[0].path} is ${withCommas(items[0].size)} bytes, more than the ` +
                             `${megabytes(limits.zipBytes)} the page takes for a zip`);
    name = baseName(items[0].path).replace(/\.zip$/i, '');
    items = unzipped(await items[0].read(), baseName(items[0].path))
      .map((file) => ({ path: file.path, size: file.bytes.length, read: async () => file.bytes }));
  }
  if (items.length === 0) throw new InputProblem('no files were given');
  if (items.every((item) => agpPattern.test(item.path))) {
    checkSizes(items);
    const pictures = [];
    for (const [i, bytes] of (await Promise.all(items.map((item) => item.read()))).entries())
      pictures.push({ path: items[i].path, bytes });
    return { kind: 'pictures', name: name || 'pictures', pictures };
  }
  // The game's folder: the one holding its picture directory (the shallowest, if more do).
  const directories = items.filter((item) => directoryPattern.test(baseName(item.path)))
    .sort((a, b) => a.path.split('/').length - b.path.split('/').length);
  const folder = directories.length > 0 ? folderOf(directories[0].path) : folderOf(items[0].path);
  const inFolder = items.filter((item) => folderOf(item.path) === folder);
  // A manual or a sound track beside the game is given to the reader empty: never read, nor limited.
  const read = inFolder.filter((item) => readByGame(baseName(item.path)));
  checkSizes(read);
  if (inFolder.length > limits.files)
    throw new InputProblem(`${inFolder.length} files: the page takes at most ${limits.files} at a time`);
  const seen = new Set();
  for (const item of inFolder) {
    if (seen.has(baseName(item.path))) throw new InputProblem(`two files are named ${baseName(item.path)}`);
    seen.add(baseName(item.path));
  }
  name = baseName(folder) || name || 'game';
  const empty = new Uint8Array(0);
  const files = await Promise.all(inFolder.map(async (item) => ({
    name: baseName(item.path), bytes: readByGame(baseName(item.path)) ? await item.read() : empty })));
  // The folder's name in the worker's file system: the game's, unless it cannot be one.
  const safe = name !== '.' && name !== '..' && !/[/\0]/.test(name) && name.length <= 200;
  return { kind: 'game', name, folder: safe ? name : 'game', files };
}

// ---- The workers ------------------------------------------------------------------------------

// tessik's WebAssembly, compiled once for all the workers.
let compiled = null;
function compiledWasm() {
  compiled = compiled || fetch('tessik.wasm').then((response) => {
    if (!response.ok) throw new Error(`tessik.wasm cannot be loaded (${response.status})`);
    return response.arrayBuffer();
  }).then((bytes) => WebAssembly.compile(bytes));
  return compiled;
}

class ConversionWorker {
  constructor() {
    this.worker = new Worker('worker.js');
    // Messages wait in the worker until its module is made from the compiled WebAssembly.
    this.started = compiledWasm().then((module) => this.worker.postMessage({ type: 'init', compiled: module }));
    this.next = 1;
    this.pending = new Map();
    this.worker.onmessage = (event) => {
      const waiting = this.pending.get(event.data.id);
      if (!waiting) return;
      this.pending.delete(event.data.id);
      clearTimeout(waiting.timer);
      if (event.data.ok) waiting.resolve(event.data);
      else waiting.reject(new Error(event.data.message));
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(new Error(event.message || 'the worker failed'));
    };
  }

  // The worker's answer to `message`; past `seconds`, the worker is ended.
  async call(message, seconds = limits.pictureSeconds) {
    await this.started;
    const id = this.next++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => this.fail(new Error(
        `no result after ${seconds} seconds, so the page stopped it`)), seconds * 1000);
      this.pending.set(id, { resolve, reject, timer });
      this.worker.postMessage({ id, ...message });
    });
  }

  fail(error) {
    this.failed = true;
    this.end();
    for (const waiting of this.pending.values()) {
      clearTimeout(waiting.timer);
      waiting.reject(error);
    }
    this.pending.clear();
  }

  end() { this.worker.terminate(); }
}

// ---- The run ----------------------------------------------------------------------------------

let current = null;   // the run going on: {cancelled, workers}
let lastInput = null; // what was given last, converted again when the mode changes
let observer = null;  // what draws the report's screens as they come into view
let drawBlock = null; // what draws a block of them (the report's, or none)
const objectUrls = [];

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = !text;
}

function progress(done, total, text) {
  $('progress').hidden = false;
  $('bar').max = Math.max(1, total);
  $('bar').value = done;
  $('progress-text').textContent = text;
}

// Workers kept from run to run, each with its WebAssembly ready (16 MiB each at first): started with
// the page, while the person picks the files. One that fails is ended, and another takes its place
// when one is needed.
const workerCount = Math.max(1, Math.min(mostWorkers, navigator.hardwareConcurrency || 2));
const idleWorkers = [];
function takeWorker() { return idleWorkers.pop() || new ConversionWorker(); }
function giveBack(worker) {
  if (!worker.failed && idleWorkers.length < workerCount) idleWorkers.push(worker);
  else worker.end();
}

function releaseUrls() {
  for (const url of objectUrls.splice(0)) URL.revokeObjectURL(url);
}

// Runs `task(worker, job)` for every job on the workers, a job at a time on each, the largest first so
// that none is left to run alone at the end. A worker that fails (out of time, out of memory) is ended,
// `failed(job, error)` gives the job's result, and another worker goes on.
async function onWorkers(run, jobs, take, task, failed, step, noun) {
  const order = [...jobs].sort((a, b) => b.size - a.size);
  const results = [];
  let next = 0, done = 0;
  const work = async (given) => {
    let worker = given;
    while (next < order.length && !run.cancelled) {
      const job = order[next++];
      try {
        if (!worker) worker = await take();
        results.push(await task(worker, job));
      } catch (error) {
        if (run.cancelled) return;
        if (worker) worker.end();
        run.workers.delete(worker);
        worker = null;
        results.push(failed(job, error));
      }
      done += 1;
      progress(done, order.length, `${step}: ${done} of ${order.length} ${noun}`);
    }
    if (!worker || run.cancelled) return;
    run.workers.delete(worker);
    giveBack(worker);
  };
  progress(0, order.length, `${step}: 0 of ${order.length} ${noun}`);
  const slots = [];
  for (let i = 0; i < Math.min(workerCount, order.length); ++i) slots.push(work(run.opened.pop() || null));
  for (const unused of run.opened.splice(0)) {
    run.workers.delete(unused);
    giveBack(unused);
  }
  await Promise.all(slots);
  return results;
}

// What to convert: a game's pictures and views, as its directories list them, or the single pictures
// given.
async function entryJobs(input, run) {
  // A worker, with the game's files when there is a game: the same for every worker of the run.
  run.takeWorker = async () => {
    const worker = takeWorker();
    run.workers.add(worker);
    if (input.kind !== 'game') return worker;
    const files = input.files.map((file) => ({ name: file.name, bytes: file.bytes }));
    run.listing = (await worker.call({ type: 'open', name: input.folder, files }, limits.openSeconds)).listing;
    return worker;
  };
  // Every worker opens the game at once (each finds the same listing).
  run.opened = await Promise.all(Array.from({ length: workerCount }, run.takeWorker));
  if (input.kind === 'game') {
    if (run.listing.error) throw new InputProblem(run.listing.error);
    const jobs = run.listing.pictures.map((picture, index) => ({ kind: 'picture', index, number: picture.number,
                                                                 size: picture.agi_bytes || 0 }));
    if (jobs.length === 0) throw new InputProblem("the game's directory names no pictures");
    return jobs.concat(run.listing.views.map((view, index) => ({ kind: 'view', index, number: view.number,
                                                                 size: view.agi_bytes || 0 })));
  }
  const used = new Set();
  return input.pictures.map((picture, i) => {
    const match = /(\d+)\.agp$/i.exec(baseName(picture.path));
    let number = match ? Number(match[1]) : i;
    while (used.has(number)) number += 1;
    used.add(number);
    return { kind: 'picture', number, size: picture.bytes.length, bytes: picture.bytes, file: baseName(picture.path) };
  });
}

function byNumber(a, b) { return a.row.number - b.row.number; }

// What the progress line counts: "pictures", or "pictures and views".
function nounOf(jobs) { return jobs.some((job) => job.kind === 'view') ? 'pictures and views' : 'pictures'; }

// Every picture and view converted: {pictures, views}, {kind, row, agi, sci} each, in number order.
async function convertAll(input, how, run) {
  const jobs = await entryJobs(input, run);
  run.timings.ready = performance.now();
  const message = (job) => job.kind === 'view' ? { type: 'viewEntry', index: job.index, early: how.early }
    : job.bytes ? { type: 'stream', bytes: job.bytes, number: job.number, exact: how.exact }
      : { type: 'entry', index: job.index, exact: how.exact };
  const results = await onWorkers(run, jobs, run.takeWorker, async (worker, job) => {
    const result = await worker.call(message(job));
    result.kind = job.kind;
    if (job.bytes) result.agi = job.bytes;
    if (job.file) result.row.file = job.file;
    return result;
  }, (job, error) => ({ kind: job.kind, row: { number: job.number, converted: false, agi_bytes: job.size,
                                               file: job.file,
                                               status: `the page could not convert it: ${error.message}` } }),
  'Converting', nounOf(jobs));
  run.timings.converted = performance.now();
  return { pictures: results.filter((result) => result.kind === 'picture').sort(byNumber),
           views: results.filter((result) => result.kind === 'view').sort(byNumber),
           viewsError: run.listing && run.listing.views_error };
}

// The SCI file the report shows of a picture: none for one that stopped; of a view, the one written.
function shownSci(result) {
  const none = result.kind === 'view' ? !result.row.converted : result.row.sci_bytes === undefined;
  return none ? new Uint8Array(0) : result.sci;
}

// What a worker is asked to draw and judge an entry (and with `images`, to draw its images).
function measureMessage(result, how, images) {
  if (result.kind === 'view')
    return { type: 'measureView', agi: result.agi, sci: shownSci(result), early: how.early, images };
  return { type: 'measure', agi: result.agi, sci: shownSci(result), exact: how.exact, converted: result.row.converted,
           images };
}

// Every picture's and view's figures in the report, added to its row.
async function measureAll(converted, how, run) {
  const jobs = [...converted.pictures, ...converted.views]
    .filter((result) => result.agi && result.row.agi_bytes !== undefined)
    .map((result) => ({ kind: result.kind, result, size: result.row.agi_bytes }));
  const take = async () => {
    const worker = takeWorker();
    run.workers.add(worker);
    return worker;
  };
  await onWorkers(run, jobs, take, async (worker, { result }) => {
    const measured = await worker.call(measureMessage(result, how, false));
    if (result.kind === 'view') result.row.figures = measured.figures;
    else Object.assign(result.row, measured.figures);
  }, ({ result }, error) => {
    if (result.kind === 'view') result.row.figures = { compared: false, problem: `the page could not draw it: ${error.message}` };
    else result.row.agi_problem = `the page could not draw it: ${error.message}`;
  }, 'Judging', nounOf(jobs));
  run.timings.measured = performance.now();
}

// How long each step took, in seconds: from the files given to the report shown.
function durations(t) {
  const step = (from, to) => Number(((t[to] - t[from]) / 1000).toFixed(3));
  return { reading: step('given', 'read'), starting: step('read', 'ready'), converting: step('ready', 'converted'),
           zipping: step('converted', 'offered'), judging: step('offered', 'measured'),
           reporting: step('measured', 'shown'), to_zip: step('given', 'offered'), total: step('given', 'shown') };
}

async function start(input, given = performance.now(), read = given) {
  if (current) cancel();
  if (observer) observer.disconnect();
  drawBlock = null;
  const run = { cancelled: false, workers: new Set(), timings: { given, read } };
  current = run;
  lastInput = input;
  releaseUrls();
  showError('');
  $('results').hidden = true;
  $('report').textContent = '';
  $('cancel').hidden = false;
  document.body.dataset.state = 'running';
  // How this run converts: exactly unless the literal switch is on; views for late SCI0 interpreters
  // unless the early one is.
  const how = { exact: !$('literal').checked, early: $('early').checked };
  try {
    const converted = await convertAll(input, how, run);
    if (run.cancelled) return;
    offerPatches(input, converted);
    run.timings.offered = performance.now();
    await measureAll(converted, how, run);
    if (run.cancelled) return;
    showReport(input, converted, how);
    run.timings.shown = performance.now();
    const took = durations(run.timings);
    document.body.dataset.timings = JSON.stringify(took);
    const count = converted.pictures.length + converted.views.length;
    const counted = `${converted.pictures.length} pictures` +
      (converted.views.length > 0 ? ` and ${converted.views.length} views` : '');
    progress(count, count, `${counted}: the patch files in ${took.to_zip.toFixed(2)} s, ` +
             `the report in ${took.total.toFixed(2)} s`);
    $('cancel').hidden = true;
    document.body.dataset.state = 'done';
  } catch (error) {
    if (run.cancelled) return;
    $('progress').hidden = true;
    showError(error instanceof InputProblem ? error.message : `The conversion failed: ${error.message}`);
    document.body.dataset.state = 'failed';
  } finally {
    // A failed run's workers may hold a game half read: ended.
    for (const worker of run.workers) worker.end();
    if (current === run) current = null;
  }
}

function cancel() {
  if (!current) return;
  current.cancelled = true;
  for (const worker of current.workers) worker.end();
  current = null;
  $('progress-text').textContent = 'Stopped.';
  document.body.dataset.state = 'stopped';
}

async function begin(itemsPromise) {
  try {
    $('cancel').hidden = false;
    const given = performance.now();
    progress(0, 1, 'Reading the files…');
    const input = await gather(await itemsPromise);
    await start(input, given, performance.now());
  } catch (error) {
    $('progress').hidden = true;
    showError(error instanceof InputProblem ? error.message : `The files cannot be read: ${error.message}`);
    document.body.dataset.state = 'failed';
  }
}

// ---- The report -------------------------------------------------------------------------------

// An indexed image as a PNG object URL, drawn through a canvas.
const canvas = document.createElement('canvas');
const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
async function imageUrl(pixels, image) {
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext('2d');
  const data = context.createImageData(image.width, image.height);
  const words = new Uint32Array(data.data.buffer);
  const palette = new Uint32Array(256).fill(littleEndian ? 0xffff00ff : 0xff00ffff);  // magenta: no such colour
  for (let i = 0; i * 6 < image.palette.length; ++i) {
    const [r, g, b] = [0, 2, 4].map((j) => parseInt(image.palette.slice(i * 6 + j, i * 6 + j + 2), 16));
    palette[i] = littleEndian ? ((0xff << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
  }
  const size = image.width * image.height;
  for (let i = 0; i < size; ++i) words[i] = palette[pixels[image.offset + i]];
  context.putImageData(data, 0, 0);
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  const url = URL.createObjectURL(blob);
  objectUrls.push(url);
  return url;
}

async function figure(drawn, key, caption) {
  const image = drawn.images.find((i) => i.key === key);
  if (!image) return '';
  const url = await imageUrl(drawn.pixels, image);
  return `<figure><img src="${url}" width="${image.width}" height="${image.height}" alt="${escaped(caption)}">` +
         `<figcaption>${escaped(caption)}</figcaption></figure>`;
}

async function screensBlock(drawn, compared, screen, sierra) {
  const by = sierra ? ", Sierra's interpreter" : ', ScummVM';
  const suffix = sierra ? '-original' : '';
  let html = '<div class="screens">';
  if (!sierra) {
    html += screen === 'control'
      ? '<figure><div class="empty">AGI has no control screen: its control lines are priorities 0 to 3 of the ' +
        'priority screen</div><figcaption>AGI control</figcaption></figure>'
      : await figure(drawn, `agi-${screen}`, `AGI ${screen} (widened)`);
  }
  if (compared) {
    html += await figure(drawn, `sci-${screen}${suffix}`, `SCI ${screen}${by}`);
    html += await figure(drawn, `difference-${screen}${suffix}`, `difference, ${screen}${by}`);
  }
  return html + '</div>';
}

// One block of a picture's screens (`block`: a screen's name, or "sierra" for Sierra's interpreter's
// three), drawn by a worker when it is to be seen: the visual screens as the section nears the view,
// the others as their <details> opens.
async function drawScreens(result, how, block) {
  const worker = takeWorker();
  let measured;
  try {
    measured = await worker.call(measureMessage(result, how, true));
  } finally {
    giveBack(worker);
  }
  const drawn = { images: measured.figures.images, pixels: measured.pixels };
  if (result.kind === 'view') return sheetsBlock(drawn);
  if (block !== 'sierra') return screensBlock(drawn, result.row.compared, block, false);
  let html = '';
  for (const screen of screens) html += await screensBlock(drawn, result.row.compared, screen, true);
  return html;
}

// A view's two sheets side by side, each loop a row of its cels, both at one scale: each image pixel
// shown as two by two (as tessik-game's report shows them), a small view's larger, up to six.
const sheetWidth = 480;
function sheetScale(images) {
  const widest = Math.max(1, ...images.map((image) => image.width));
  return Math.min(6, Math.max(2, Math.floor(sheetWidth / widest)));
}
async function sheetsBlock(drawn) {
  let html = '<div class="view-sheets">';
  const sheets = drawn.images.filter((image) => image.width > 0 && image.height > 0);
  const scale = sheetScale(sheets);
  for (const [key, caption] of [['agi', 'AGI cels (widened)'], ['sci', "SCI cels, Sierra's interpreter"]]) {
    const image = sheets.find((i) => i.key === key);
    if (!image) continue;
    const url = await imageUrl(drawn.pixels, image);
    html += `<figure><img src="${url}" width="${image.width * scale}" height="${image.height * scale}" ` +
            `alt="${escaped(caption)}"><figcaption>${escaped(caption)}</figcaption></figure>`;
  }
  return html + '</div>';
}

function sizeText(bytes) { return bytes ? `${withCommas(bytes)} bytes` : 'none'; }

// A picture's own section, for one that is not exact.
function section(result) {
  const row = result.row;
  const title = row.file ? `${row.number} <small class="muted">(${escaped(row.file)})</small>` : row.number;
  return `<section class="picture" id="p${pictureName(row.number)}"><h2>Picture ${title} ` +
         `<small class="${row.converted ? 'ok' : 'bad'}">${escaped(row.status)}</small></h2>` +
         pictureBody(result) + '</section>';
}

// The exact pictures, as tessik-game's report lists them: a line each, their screens a click away.
function exactList(exact) {
  if (exact.length === 0) return '';
  let html = '<h2 id="exact-pictures">Exact pictures</h2><p class="muted">Each matches its AGI picture on every ' +
             'screen; open one to see its screens.</p><div class="compact">';
  for (const result of exact) {
    const row = result.row;
    const name = `pic.${pictureName(row.number)}` + (row.file ? ` <small class="muted">(${escaped(row.file)})</small>` : '');
    html += `<details id="p${pictureName(row.number)}"><summary>${name}</summary>` +
            (row.status === 'converted' ? '' : `<p class="note">${escaped(row.status)}</p>`) +
            `${pictureBody(result)}</details>`;
  }
  return html + '</div>';
}

// What a picture's section or line holds: its sizes and notes, its figures and its screens.
function pictureBody(result) {
  const row = result.row;
  let html = `<p class="facts">AGI ${sizeText(row.agi_bytes)} · SCI ${sizeText(row.sci_bytes)}`;
  if (!row.converted && row.sci_bytes) html += ', <span class="bad">not written</span>';
  html += '</p>';
  const note = (text) => { html += `<p class="note">${escaped(text)}</p>`; };
  if (row.agi_problem) note(`The AGI picture does not draw to its end: ${row.agi_problem}.`);
  if (row.agi_bytes === undefined || !result.agi) return html;
  if (row.compared) {
    html += '<div class="scroll"><table class="figures"><tr><th>SCI drawn by</th><th>visual</th><th>priority</th>' +
            '<th>control</th></tr>';
    for (const [label, figures] of [['ScummVM', row.scummvm], ["Sierra's", row.sierra]])
      html += `<tr><td>${label}</td>${screens.map((s) => shareCell(figures.match[s])).join('')}</tr>`;
    html += '</table></div>';
    for (const [label, figures] of [['ScummVM', row.scummvm], ["Sierra's interpreter", row.sierra]])
      if (!figures.drawn) note(`${label} does not draw the SCI picture to its end: ${figures.problem}.`);
  }
  const drawing = (block) => `<div class="drawing" data-kind="picture" data-number="${row.number}" data-block="${block}">` +
    `<div class="screens waiting">${'<div class="placeholder"></div>'.repeat(row.compared ? 3 : 1)}</div></div>`;
  html += drawing('visual');
  for (const screen of ['priority', 'control'])
    html += `<details><summary>${screen === 'priority' ? 'Priority' : 'Control'} screens</summary>` +
            `${drawing(screen)}</details>`;
  if (row.sierra_differs)
    html += `<details><summary>Sierra's interpreter draws it differently</summary>${drawing('sierra')}</details>`;
  return html;
}

// The share of a view's pixels that match, and its place in the report, lowest first: views that did
// not convert, then by that share, then those not compared.
function viewShare(figures) { return figures.judged === 0 ? 1 : figures.matching / figures.judged; }
function viewOrder(row) {
  if (!row.converted) return -1;
  return row.figures && row.figures.compared ? viewShare(row.figures) : 2;
}

function viewSection(result) {
  const row = result.row;
  const name = `view.${pictureName(row.number)}`;
  let html = `<section class="picture view" id="${name}"><h2>View ${row.number} ` +
             `<small class="${row.converted ? 'ok' : 'bad'}">${escaped(row.status)}</small></h2>`;
  html += `<p class="facts">AGI ${sizeText(row.agi_bytes)} · SCI ${sizeText(row.converted ? row.sci_bytes : 0)}</p>`;
  if (row.description)
    html += `<p class="description">Description (inventory text): “${escaped(row.description)}”</p>`;
  const figures = row.figures;
  if (figures && figures.problem) html += `<p class="note">It cannot be drawn: ${escaped(figures.problem)}.</p>`;
  if (figures && figures.compared)
    html += '<div class="scroll"><table class="figures"><tr><th>cels</th><th>pixels</th><th>match</th>' +
            '<th>cels differing</th><th>in larger rectangles</th></tr>' +
            `<tr><td>${figures.cels}</td><td>${withCommas(figures.judged)}</td>` +
            `${shareCell([figures.matching, figures.judged])}<td>${figures.differing}</td><td>${figures.grown}</td></tr>` +
            '</table></div>';
  if (row.agi_bytes !== undefined && result.agi && !(figures && figures.problem))
    html += `<div class="drawing" data-kind="view" data-number="${row.number}" data-block="visual">` +
            '<div class="view-sheets waiting"><div class="placeholder"></div></div></div>';
  return html + '</section>';
}

// The views' part of the report: their totals, a table of them worst first, and each one's section.
function viewsPart(ordered, viewsError, how) {
  if (ordered.length === 0 && !viewsError) return '';
  let html = '<h2 id="views">Views</h2>';
  if (viewsError) html += `<p class="problem" id="views-error">The views cannot be converted: ${escaped(viewsError)}</p>`;
  if (ordered.length === 0) return html;
  const rows = ordered.map((result) => result.row);
  const converted = rows.filter((row) => row.converted);
  const sum = (list, field) => list.reduce((total, row) => total + (row[field] || 0), 0);
  html += `<p class="muted">${rows.length} views, ${converted.length} converted; AGI ${withCommas(sum(rows, 'agi_bytes'))} ` +
          `bytes, SCI ${withCommas(sum(converted, 'sci_bytes'))} bytes. Each loop is a row of its cels; a checkerboard ` +
          'where a cel draws nothing. Every pixel of every cel is judged, transparent ones too, with each SCI cel ' +
          "placed as Sierra's interpreter places it" + (how.early ? ', a row higher for an early SCI0 interpreter' : '') +
          '.</p>';
  // On a phone the table keeps the view, its match, its SCI size and its status (class "wide": the others).
  html += '<div class="scroll"><table class="index" id="view-rows"><tr><th>view</th><th class="wide">cels</th>' +
          '<th>match</th><th class="wide">cels differing</th><th>SCI bytes</th><th class="wide">AGI bytes</th>' +
          '<th class="reason">status</th></tr>';
  for (const row of rows) {
    const figures = row.figures || {};
    html += `<tr data-number="${row.number}" data-converted="${row.converted}">` +
            `<td><a href="#view.${pictureName(row.number)}">${row.number}</a></td>`;
    html += figures.compared
      ? `<td class="wide">${figures.cels}</td>${shareCell([figures.matching, figures.judged])}` +
        `<td class="wide">${figures.differing}</td>`
      : '<td class="wide"></td><td></td><td class="wide"></td>';
    html += `<td>${row.converted ? withCommas(row.sci_bytes) : '-'}</td>` +
            `<td class="wide">${row.agi_bytes ? withCommas(row.agi_bytes) : '-'}</td>`;
    html += `<td class="reason ${row.converted ? 'ok' : 'bad'} status">${escaped(row.status)}</td></tr>`;
  }
  return html + '</table></div>' + ordered.map(viewSection).join('');
}

// Draws each picture's visual screens and each view's sheets as its section nears the view, and a
// picture's other screens as their <details> opens, one block at a time.
function drawWhenSeen(results, how) {
  const key = (kind, number) => `${kind} ${number}`;
  const byNumber = new Map(results.map((result) => [key(result.kind, result.row.number), result]));
  let queue = Promise.resolve();
  const draw = (element) => {
    if (element.dataset.drawn) return;
    element.dataset.drawn = 'drawing';
    const result = byNumber.get(key(element.dataset.kind, element.dataset.number));
    queue = queue.then(async () => {
      try {
        element.innerHTML = await drawScreens(result, how, element.dataset.block);
        element.dataset.drawn = 'true';
      } catch (error) {
        element.innerHTML = `<p class="note bad">The screens cannot be drawn here: ${escaped(error.message)}</p>`;
      }
    });
  };
  const observer = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      observer.unobserve(entry.target);
      draw(entry.target);
    }
  }, { rootMargin: '1200px 0px' });
  for (const element of document.querySelectorAll('.drawing[data-block="visual"]')) observer.observe(element);
  drawBlock = draw;
  return observer;
}

function totalBox(figure, label) { return `<div class="total"><b>${figure}</b>${label}</div>`; }

function plural(count, one, many) { return `${count} ${count === 1 ? one : many}`; }

// A picture converted that matches its AGI picture on every screen, by both interpreters.
function isExact(row) {
  return row.converted && row.compared && share(worst(row.scummvm)) >= 1 && share(worst(row.sierra)) >= 1;
}

// What to do next, from what the figures say, as tessik-game's report says it, with the page's ways:
// the literal switch, and the zip.
function nextStep(rows, views, how, zipName) {
  const read = rows.filter((row) => row.agi_bytes !== undefined);
  const converted = read.filter((row) => row.converted);
  const differs = converted.filter((row) => !isExact(row)).length;
  const notConverted = read.length - converted.length;
  const tooLarge = read.filter((row) => !row.converted && row.sci_bytes !== undefined).length;
  const differ = (count, total, kind) => `<b>${plural(count, kind, `${kind}s`)} of ${total} converted ` +
                                         `${count === 1 ? 'differs' : 'differ'} from the AGI game's</b>`;
  let html = '<div class="next" id="next-step"><h2>Next step</h2>';
  if (differs > 0 && !how.exact)
    html += `<p>${differ(differs, converted.length, 'picture')}: the literal translation approximates. The exact ` +
            'conversion draws every picture pixel for pixel: turn the literal switch off.</p>';
  else if (differs > 0)
    html += `<p>${differ(differs, converted.length, 'picture')} (see each below).</p>`;
  else if (converted.length > 0)
    html += '<p class="ok"><b>Every picture converted is exact</b>: all three screens match the AGI picture pixel ' +
            "for pixel, by ScummVM's rules and by Sierra's interpreter's.</p>";
  if (notConverted > 0) {
    html += `<p class="bad">${plural(notConverted, 'picture', 'pictures')} did not convert, and no patch file is in ` +
            `the zip for ${notConverted === 1 ? 'it' : 'them'}: the table gives each reason.`;
    if (tooLarge > 0 && !how.exact)
      html += ` ${plural(tooLarge, 'is', 'are')} too large for Sierra's interpreter to load, which the exact ` +
              'conversion makes smaller: turn the literal switch off.';
    html += '</p>';
  }
  if (rows.length > read.length)
    html += `<p class="bad">${plural(rows.length - read.length, 'picture', 'pictures')} could not be read from the game.</p>`;
  const viewsConverted = views.filter((row) => row.converted);
  const judged = viewsConverted.filter((row) => row.figures && row.figures.compared);
  const viewsDiffer = judged.filter((row) => row.figures.differing > 0).length;
  if (viewsDiffer > 0)
    html += `<p>${differ(viewsDiffer, viewsConverted.length, 'view')} (see each below).</p>`;
  else if (viewsConverted.length > 0 && judged.length === viewsConverted.length)
    html += '<p class="ok"><b>Every view converted is exact</b>: each cel draws the AGI cel\'s pixels in its place, ' +
            `as Sierra's interpreter places it${how.early ? ', a row higher for an early SCI0 interpreter' : ''}.</p>`;
  if (judged.length < viewsConverted.length)
    html += `<p>${plural(viewsConverted.length - judged.length, 'view', 'views')} converted could not be drawn to be ` +
            'judged (see each below).</p>';
  const viewsNot = views.length - viewsConverted.length;
  if (viewsNot > 0)
    html += `<p class="bad">${plural(viewsNot, 'view', 'views')} did not convert, and no patch file is in the zip for ` +
            `${viewsNot === 1 ? 'it' : 'them'}: the <a href="#views">views' table</a> gives each reason.</p>`;
  const kinds = viewsConverted.length > 0 ? '<code>pic.NNN</code>, <code>view.NNN</code>' : '<code>pic.NNN</code>';
  if (converted.length + viewsConverted.length > 0)
    html += `<p>The patch files (${kinds}) are in <code>${escaped(zipName)}</code>. Copy them into the SCI game's ` +
            `folder: an SCI interpreter loads them from there in place of the ${viewsConverted.length > 0
              ? 'pictures and views' : 'pictures'} of the same numbers in its resource files.</p>`;
  if (viewsConverted.some((row) => row.description))
    html += "<p>The views' descriptions (their inventory texts, which an SCI0 view has no place for) are in " +
            "<code>descriptions.txt</code> in the zip, for the port's inventory.</p>";
  return html + '</div>';
}

function head(input, rows, views, how) {
  const t = { pictures: rows.length, converted: 0, agi: 0, sci: 0, largest: 0, compared: 0,
              scummvm: { visual: [0, 0], priority: [0, 0], control: [0, 0] },
              sierra: { visual: [0, 0], priority: [0, 0], control: [0, 0] }, scummvmFull: 0, sierraFull: 0 };
  for (const row of rows) {
    t.agi += row.agi_bytes || 0;
    if (!row.converted) continue;
    t.converted += 1;
    t.sci += row.sci_bytes;
    t.largest = Math.max(t.largest, row.sci_bytes);
    if (!row.compared) continue;
    t.compared += 1;
    for (const [total, figures, full] of [[t.scummvm, row.scummvm, 'scummvmFull'], [t.sierra, row.sierra, 'sierraFull']]) {
      for (const s of screens) { total[s][0] += figures.match[s][0]; total[s][1] += figures.match[s][1]; }
      if (share(worst(figures)) >= 1) t[full] += 1;
    }
  }
  let html = `<h2>${escaped(input.name)}: AGI ${views.length > 0 ? 'pictures and views' : 'pictures'} ` +
             'converted to SCI</h2>';
  html += `<p class="muted">${how.exact ? 'Exact conversion' : 'Literal conversion'}, ` +
          'judged pixel by pixel on every screen under its own mapping of values. Each SCI picture is drawn by ' +
          "ScummVM's rules and by Sierra's original SCI0 interpreter's (\"Sierra's\").</p>";
  html += nextStep(rows, views, how, zipNameOf(input));
  html += '<div class="totals">' + totalBox(t.pictures, 'pictures') + totalBox(t.converted, 'converted') +
          totalBox(t.pictures - t.converted, 'not converted') + totalBox(withCommas(t.agi), 'AGI bytes') +
          totalBox(withCommas(t.sci), 'SCI bytes') + totalBox(withCommas(t.largest), 'largest SCI file');
  if (views.length > 0) {
    const converted = views.filter((row) => row.converted).length;
    html += totalBox(`<a href="#views">${views.length}</a>`, 'views') + totalBox(converted, 'views converted') +
            totalBox(views.length - converted, 'views not converted');
  }
  html += '</div>';
  html += '<div class="scroll"><table><tr><th>all pictures</th><th>visual</th><th>priority</th><th>control</th>' +
          '<th>whole</th></tr>';
  for (const [label, total, full] of [['ScummVM', t.scummvm, t.scummvmFull], ["Sierra's", t.sierra, t.sierraFull]])
    html += `<tr><td>${label}</td>${screens.map((s) => shareCell(total[s])).join('')}` +
            `<td>${full} of ${t.compared}</td></tr>`;
  html += '</table></div><p class="muted">Matching pixels over every picture compared; whole: pictures that match ' +
          'on all three screens.</p>';
  html += '<p class="muted legend">Difference maps: the SCI screen, each pixel that shows what the AGI pixel maps ' +
          'to faded<span class="swatch matches"></span>, each one that does not in red<span class="swatch ' +
          'differs"></span>. AGI pixel x is SCI columns 2x and 2x + 1; SCI rows 168 to 189 are not judged.</p>';
  return html;
}

function index(ordered) {
  let html = '<h2>Worst first</h2><div class="scroll"><table class="index" id="rows"><tr><th>picture</th>' +
             "<th>visual</th><th>priority</th><th>control</th><th>worst, Sierra's</th><th>SCI bytes</th>" +
             '<th>AGI bytes</th><th class="reason">status</th></tr>';
  for (const { row } of ordered) {
    html += `<tr data-number="${row.number}" data-converted="${row.converted}"` +
            `${row.file ? ` data-file="${escaped(row.file)}"` : ''}>` +
            `<td><a href="#p${pictureName(row.number)}">${row.number}</a></td>`;
    html += row.compared
      ? screens.map((s) => shareCell(row.scummvm.match[s])).join('') + shareCell(worst(row.sierra))
      : '<td></td><td></td><td></td><td></td>';
    const size = (bytes, after) => `<td>${bytes ? withCommas(bytes) + after : '-'}</td>`;
    html += size(row.sci_bytes, row.converted ? '' : ' (not written)') + size(row.agi_bytes, '');
    html += `<td class="reason ${row.converted ? 'ok' : 'bad'} status">${escaped(row.status)}</td></tr>`;
  }
  return html + '</table></div>';
}

// The picture's order in the report, as the worker computed it; a picture it never answered for goes first.
function orderOf(row) { return row.order === undefined ? -1 : row.order; }

// The zip's name: GAME-sci.zip after the folder given (game-sci.zip for loose files).
function zipNameOf(input) { return `${input.name.replace(/[^A-Za-z0-9._-]+/g, '_') || 'game'}-sci.zip`; }

// The patch files of the pictures and views that converted, and the views' descriptions, offered as
// a zip (stored: compressing them would take longer than the few hundred kilobytes it saves are worth
// here) and to write into a folder as soon as the conversions end; the report follows.
function offerPatches(input, converted) {
  const patches = {};
  for (const result of converted.pictures)
    if (result.row.converted) patches[`pic.${pictureName(result.row.number)}`] = result.sci;
  // The views' patch files, and their descriptions (inventory texts) beside them when any view converted.
  const views = converted.views.filter((result) => result.row.converted);
  for (const result of views) patches[`view.${pictureName(result.row.number)}`] = result.sci;
  if (views.length > 0)
    patches['descriptions.txt'] = bytesOf(views.map((result) => result.row.description_line).join(''));
  const zipName = zipNameOf(input);
  const link = $('download');
  const count = Object.keys(patches).length;
  if (count > 0) {
    const zip = fflate.zipSync(patches, { level: 0, mtime: new Date('2000-01-01T00:00:00') });
    const url = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
    objectUrls.push(url);
    link.href = url;
    link.download = zipName;
    link.textContent = `Download ${zipName} (${count} file${count === 1 ? '' : 's'})`;
    link.hidden = false;
  } else {
    link.removeAttribute('href');
    link.hidden = true;
  }
  const picker = $('to-folder');
  picker.hidden = !(count > 0 && 'showDirectoryPicker' in window);
  picker.onclick = () => writeToFolder(patches);
  $('folder-note').textContent = count > 0 ? '' : 'Nothing converted: there are no patch files.';
  $('results').hidden = false;
  return patches;
}

function showReport(input, converted, how) {
  const results = converted.pictures;
  const rows = results.map((result) => result.row);
  const ordered = [...results].sort((a, b) => orderOf(a.row) - orderOf(b.row));
  const views = [...converted.views].sort((a, b) => viewOrder(a.row) - viewOrder(b.row) || byNumber(a, b));
  const exact = ordered.filter((result) => isExact(result.row)).sort(byNumber);
  $('report').innerHTML = head(input, rows, converted.views.map((result) => result.row), how) + index(ordered) +
    ordered.filter((result) => !isExact(result.row)).map(section).join('') + exactList(exact) +
    viewsPart(views, converted.viewsError, how);
  if (observer) observer.disconnect();
  observer = drawWhenSeen([...results, ...converted.views], how);
}

// Writes the patch files into a folder the person picks, asking before any file there is replaced.
async function writeToFolder(patches) {
  const note = $('folder-note');
  let written = 0;
  try {
    const folder = await window.showDirectoryPicker({ mode: 'readwrite' });
    // Names as a folder on Windows or macOS compares them: PIC.001 would be replaced by pic.001.
    const existing = [];
    for await (const [name] of folder.entries())
      if (name.toLowerCase() in patches) existing.push(name);
    if (existing.length > 0 &&
        !window.confirm(`${existing.length} of these files are in that folder already and would be replaced ` +
                        `(${existing.slice(0, 5).join(', ')}${existing.length > 5 ? ', …' : ''}). Replace them?`)) {
      note.textContent = 'Nothing was written.';
      return;
    }
    for (const [name, bytes] of Object.entries(patches)) {
      const handle = await folder.getFileHandle(name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      written += 1;
    }
    note.textContent = `${written} files written into ${folder.name}.`;
  } catch (error) {
    if (error.name === 'AbortError') return;
    note.textContent = `Not written: ${error.message}` + (written > 0 ? ` (${written} files were, before that)` : '');
  }
}

// ---- Wiring -----------------------------------------------------------------------------------

function wire() {
  for (const id of ['folder', 'files']) {
    $(id).addEventListener('change', (event) => {
      const list = event.target.files;
      if (list && list.length > 0) begin(Promise.resolve(fromFileList(list)));
      event.target.value = '';
    });
  }
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    begin(fromDrop(event.dataTransfer));
  });
  // Dropped anywhere else, a file would replace the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());
  $('cancel').addEventListener('click', cancel);
  // A picture's other screens are drawn as their <details> opens (toggle events do not bubble).
  // (Those of a <details> inside it wait until that one opens.)
  $('report').addEventListener('toggle', (event) => {
    if (!event.target.open || !drawBlock) return;
    for (const element of event.target.querySelectorAll('.drawing'))
      if (element.closest('details') === event.target) drawBlock(element);
  }, true);
  for (const id of ['literal', 'early']) $(id).addEventListener('change', () => { if (lastInput) start(lastInput); });
  while (idleWorkers.length < workerCount) idleWorkers.push(new ConversionWorker());
  document.body.dataset.state = 'ready';
}

wire();
