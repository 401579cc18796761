// The page's conversion worker: tessik compiled to WebAssembly (tessik.js and
// tessik.wasm, which the page compiles once and sends each worker first, so that
// they share its code as it is optimised). The page then sends it a game's files, which go into a
// folder of the in-memory file system for the game reader, then asks for one
// picture or view at a time; each answer carries the row and the entry in both
// formats. Asked for a picture's images or a view's sheets, it draws them.
'use strict';
importScripts('tessik.js');

// The game's folder is named as the person's is, so that messages name it as tessik-game would.
const gamesFolder = '/games';
let ready = null;

// The module, instantiated from the compiled WebAssembly the page sends.
function instantiate(compiled) {
  return tessikModule({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
  });
}

function removeFolder(fs, folder) {
  if (!fs.analyzePath(folder).exists) return;
  for (const name of fs.readdir(folder)) {
    if (name === '.' || name === '..') continue;
    fs.unlink(folder + '/' + name);
  }
  fs.rmdir(folder);
}

function withText(module, text, call) {
  const size = module.lengthBytesUTF8(text) + 1;
  const pointer = module._malloc(size);
  try {
    module.stringToUTF8(text, pointer, size);
    return call(pointer);
  } finally {
    module._free(pointer);
  }
}

// The JSON answer of a call; {"error": ...} when it failed (memory exhausted, say).
function answer(module, pointer) {
  const result = JSON.parse(module.UTF8ToString(pointer));
  if (result.error !== undefined)
    throw new Error(result.error);
  return result;
}

function copied(module, data, size) { return module.HEAPU8.slice(data, data + size); }

// The last conversion's AGI stream and SCI file, copied out of the WebAssembly memory.
function outputs(module) {
  return { agi: copied(module, module._tessik_agi_data(), module._tessik_agi_size()),
           sci: copied(module, module._tessik_sci_data(), module._tessik_sci_size()) };
}

// Bytes copied into the WebAssembly memory for `call`, and freed after it.
function withBytes(module, list, call) {
  const pointers = list.map((bytes) => {
    const pointer = module._malloc(Math.max(1, bytes.length));
    module.HEAPU8.set(bytes, pointer);
    return pointer;
  });
  try {
    return call(...pointers);
  } finally {
    for (const pointer of pointers) module._free(pointer);
  }
}

const handlers = {
  // {name, files: [{name, bytes}]}: the game's files, each under its own name in the game's folder.
  open(module, message) {
    const fs = module.FS;
    if (!fs.analyzePath(gamesFolder).exists) fs.mkdir(gamesFolder);
    fs.chdir(gamesFolder);
    for (const old of fs.readdir(gamesFolder)) if (old !== '.' && old !== '..') removeFolder(fs, old);
    fs.mkdir(message.name);
    for (const file of message.files) fs.writeFile(message.name + '/' + file.name, file.bytes);
    // The listing's error is the game's (no game here, say): the page shows it as tessik-game's message.
    return { listing: withText(module, message.name,
                               (path) => JSON.parse(module.UTF8ToString(module._tessik_open_game(path)))) };
  },
  // {index, exact}: one picture of the game opened, converted.
  entry(module, message) {
    const row = answer(module, module._tessik_convert_entry(message.index, message.exact ? 1 : 0));
    return { row, ...outputs(module) };
  },
  // {bytes, number, exact}: one bare picture stream.
  stream(module, message) {
    const row = withBytes(module, [message.bytes], (pointer) => answer(module,
      module._tessik_convert_stream(pointer, message.bytes.length, message.number, message.exact ? 1 : 0)));
    return { row, sci: outputs(module).sci };
  },
  // {index, early}: one view of the game opened, converted (for early SCI0 interpreters with `early`).
  viewEntry(module, message) {
    const row = answer(module, module._tessik_convert_view_entry(message.index, message.early ? 1 : 0));
    return { row, ...outputs(module) };
  },
  // {agi, sci, early, images}: a view's figures in the report, and its sheets when asked (sci empty
  // for one that did not convert; `early`: placed as it was converted).
  measureView(module, message) {
    const figures = withBytes(module, [message.agi, message.sci], (agi, sci) => answer(module,
      module._tessik_measure_view(agi, message.agi.length, sci, message.sci.length, message.early ? 1 : 0,
                                  message.images ? 1 : 0)));
    const pixels = message.images ? copied(module, module._tessik_pixels_data(), module._tessik_pixels_size()) : null;
    return { figures, pixels };
  },
  // {agi, sci, exact, converted, images}: a picture's figures in the report, and its images when asked
  // (sci empty for one that stopped).
  measure(module, message) {
    const figures = withBytes(module, [message.agi, message.sci], (agi, sci) => answer(module,
      module._tessik_measure(agi, message.agi.length, sci, message.sci.length, message.exact ? 1 : 0,
                             message.converted ? 1 : 0, message.images ? 1 : 0)));
    const pixels = message.images ? copied(module, module._tessik_pixels_data(), module._tessik_pixels_size()) : null;
    return { figures, pixels };
  },
};

self.onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'init') {
    ready = instantiate(message.compiled);
    return;
  }
  let module;
  try {
    module = await ready;
    const result = handlers[message.type](module, message);
    const transfer = [result.agi, result.sci, result.pixels].filter(Boolean).map((bytes) => bytes.buffer);
    self.postMessage({ id: message.id, ok: true, ...result }, transfer);
  } catch (error) {
    // An abort (memory exhausted, say) leaves the module unusable: the page ends this worker.
    self.postMessage({ id: message.id, ok: false, message: String(error && error.message || error) });
  }
};
