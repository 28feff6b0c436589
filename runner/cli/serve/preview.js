// The preview page: draws the frames the runner streams, sends the controls, shows the program and its messages.
// window.rynPreview tells what the page has shown (the browser tests read it).
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const preview = window.rynPreview = {
  connected: false, framesShown: 0, frameNumber: 0, frameTime: null, state: null, program: null, errors: [],
};

const canvas = $('frame');
const context = canvas.getContext('2d');
const socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
socket.binaryType = 'arraybuffer';

function send(request) {
  if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(request));
}

$('save').href = `/frame.png?token=${encodeURIComponent(token)}`;

// Frames: a 16-byte header (time as a little-endian double, number as a little-endian 32-bit count), then JPEG.
// Each drawn frame is acknowledged, so the runner sends the next only when the page can take it.
let drawing = Promise.resolve();
function receiveFrame(buffer) {
  const header = new DataView(buffer, 0, 16);
  const time = header.getFloat64(0, true);
  const number = header.getUint32(8, true);
  const blob = new Blob([new Uint8Array(buffer, 16)], { type: 'image/jpeg' });
  drawing = drawing.then(() => createImageBitmap(blob)).then((bitmap) => {
    if (number > preview.frameNumber) {
      if (canvas.width !== bitmap.width || canvas.height !== bitmap.height) {
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
      }
      context.drawImage(bitmap, 0, 0);
      preview.frameNumber = number;
      preview.frameTime = time;
      preview.framesShown += 1;
    }
    bitmap.close();
  }).catch((error) => {
    preview.errors.push(String(error));
  }).finally(() => send({ type: 'ack' }));
}

function editing(element) {
  return document.activeElement === element;
}

function setField(id, value) {
  const element = $(id);
  if (!editing(element)) element.value = value;
}

function fillTable(id, rows, editable) {
  const body = $(id).tBodies[0];
  body.textContent = '';
  for (const row of rows) {
    const line = body.insertRow();
    line.insertCell().textContent = row.name;
    const cell = line.insertCell();
    if (!editable) {
      cell.textContent = row.value;
      continue;
    }
    const input = document.createElement('input');
    input.value = row.value;
    input.dataset.port = row.name;
    input.addEventListener('change', () => send({ type: 'port', name: row.name, value: input.value }));
    cell.appendChild(input);
  }
}

function showState(state) {
  preview.state = state;
  $('play').textContent = state.playing ? 'Pause' : 'Play';
  const slider = $('time-slider');
  if (state.time > Number(slider.max)) slider.max = String(Math.ceil(state.time / 60) * 60);
  setField('time-slider', state.time);
  setField('time', state.time.toFixed(2));
  setField('speed', state.speed);
  setField('width', state.width);
  setField('height', state.height);
  setField('depth', String(state.depth));
  $('rate').textContent = `${state.fps} frames/s · ${state.frameMs.toFixed(1)} ms a frame · ` +
    `${state.viewers} watching`;
  // Editable port fields are rebuilt only when nobody is typing in one.
  const typing = document.activeElement && document.activeElement.dataset && document.activeElement.dataset.port;
  fillTable('inputs', state.inputs, false);
  if (!typing) fillTable('ports', state.ports, true);
  if (state.notice && state.noticeNumber !== preview.noticeNumber) {
    preview.noticeNumber = state.noticeNumber;
    showNotice(state.notice);
  }
}

function showNotice(text) {
  const notice = $('notice');
  notice.textContent = text;
  notice.hidden = false;
}

function showProgram(program) {
  preview.program = program;
  $('program-source').textContent = program.source === 'file' ? `(${program.path})`
    : program.source === 'page' ? '(edited in the page)' : '(built in)';
  $('program-status').textContent = program.status === 'failed' ? 'doesn\'t compile'
    : program.status === 'ok' ? 'compiled' : 'building…';
  $('program-status').className = program.status === 'failed' ? 'failed' : 'status';
  $('program-failed').hidden = program.status !== 'failed';
  $('file-problem').hidden = !program.fileProblem;
  $('file-problem').textContent = program.fileProblem || '';
  const messages = $('messages');
  messages.textContent = '';
  const byLine = new Map();
  for (const message of program.messages) {
    const item = document.createElement('li');
    item.textContent = (message.line ? `line ${message.line}: ` : '') + `${message.kind}: ${message.text}`;
    messages.appendChild(item);
    if (!byLine.has(message.line)) byLine.set(message.line, []);
    byLine.get(message.line).push(message);
  }
  // The program with line numbers; a line with a message is marked and the message follows it.
  const listing = $('listing');
  listing.textContent = '';
  program.text.split('\n').forEach((text, index) => {
    const number = index + 1;
    const line = document.createElement('span');
    line.className = 'line';
    line.dataset.line = String(number);
    const gutter = document.createElement('span');
    gutter.className = 'number';
    gutter.textContent = String(number);
    line.appendChild(gutter);
    line.appendChild(document.createTextNode(text));
    const notes = byLine.get(number);
    if (notes) {
      line.classList.add('error');
      for (const note of notes) {
        const message = document.createElement('span');
        message.className = 'message';
        message.textContent = `← ${note.kind}: ${note.text}`;
        line.appendChild(message);
      }
    }
    listing.appendChild(line);
    listing.appendChild(document.createTextNode('\n'));
  });
  if (!editing($('program-text'))) $('program-text').value = program.text;
}

socket.addEventListener('open', () => {
  preview.connected = true;
  $('connection').textContent = 'live';
});
socket.addEventListener('close', () => {
  preview.connected = false;
  $('connection').textContent = 'disconnected (is ryn-runner serve still running?)';
  $('connection').className = 'failed';
});
socket.addEventListener('message', (event) => {
  if (event.data instanceof ArrayBuffer) return receiveFrame(event.data);
  const message = JSON.parse(event.data);
  if (message.type === 'state') showState(message);
  else if (message.type === 'program') showProgram(message);
  else if (message.type === 'error') showNotice(message.message);
});

$('play').addEventListener('click', () => send({ type: preview.state && preview.state.playing ? 'pause' : 'play' }));
$('time-slider').addEventListener('input', (event) => send({ type: 'time', value: Number(event.target.value) }));
$('time').addEventListener('change', (event) => send({ type: 'time', value: Number(event.target.value) }));
$('speed').addEventListener('change', (event) => send({ type: 'speed', value: Number(event.target.value) }));
$('depth').addEventListener('change', (event) => send({ type: 'depth', value: Number(event.target.value) }));
$('apply-size').addEventListener('click', () =>
  send({ type: 'size', width: Number($('width').value), height: Number($('height').value) }));
$('apply-program').addEventListener('click', () => send({ type: 'program', text: $('program-text').value }));
