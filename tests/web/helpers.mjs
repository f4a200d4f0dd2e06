// What the browser tests share: a velmora-server serving the web build on a loopback port of its own,
// Debian's chromium kept offline, pages whose console lines are kept, the page's clock run ahead, and the
// game's own answers about what it shows (where an object is, how large its labels are), in CSS pixels.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.join(here, '..', '..');
// The staged web game (scripts/web/stage.py) and the room server that serves it.
export const playDir = process.env.VELMORA_WEB_BUILD || path.join(repo, 'build-web', 'play');
export const serverBinary =
  process.env.VELMORA_SERVER_BINARY || path.join(repo, 'build', 'server', 'velmora-server');
export const shotsDir = process.env.VELMORA_WEB_SHOTS || '';

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// velmora-server on 127.0.0.1, port 0, with a fresh database, serving `webRoot` at /play/. Resolves to
// { origin, port, stop() } once its log (on stderr) says where it listens.
export async function startServer({ webRoot = playDir, args = [] } = {}) {
  assert.ok(fs.existsSync(path.join(webRoot, 'index.html')), `no staged web game in ${webRoot}`);
  const dir = tempDir('velmora-web-server-');
  const child = spawn(serverBinary, ['--listen', '127.0.0.1', '--port', '0', '--db', path.join(dir, 'accounts.sqlite3'),
    '--audit-log', '', '--password-ops', '1', '--password-memory', '8192', '--web-root', webRoot, ...args],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const onExit = (code) => reject(new Error(`velmora-server ended (${code}) before listening:\n${seen}`));
    const onData = (chunk) => {
      seen += chunk;
      const line = seen.split('\n').find((l) => l.includes('"event":"listening"'));
      if (!line) return;
      child.stderr.off('data', onData);
      child.off('exit', onExit);
      child.stderr.resume();  // the log from here on is not needed
      resolve(JSON.parse(line).port);
    };
    child.once('exit', onExit);
    child.stderr.on('data', onData);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    // Ends the server (a second call finds it ended).
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A server and a browser for the tests of one file, started before them and stopped after: the returned
// object's `server` and `browser` are set once the tests run.
export function serverAndBrowser(browserArgs = []) {
  const session = { server: null, browser: null, profileDir: null };
  before(async () => {
    session.server = await startServer();
    session.profileDir = tempDir('velmora-chromium-');
    session.browser = await launch(session.profileDir, browserArgs);
  });
  after(async () => {
    if (session.browser) await session.browser.close();
    if (session.server) await session.server.stop();
    if (session.profileDir) fs.rmSync(session.profileDir, { recursive: true, force: true });
  });
  return session;
}

// Chromium as the tests run it: headless, no network of its own, a fresh profile; no sandbox only as
// root, where chromium refuses to start with one.
export async function launch(userDataDir, extraArgs = []) {
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args,
  });
}

// A phone held sideways: its CSS size, pixel ratio and touch screen.
export function phone(width, height, deviceScaleFactor) {
  return { width, height, deviceScaleFactor, isMobile: true, hasTouch: true };
}

// Sound held back until a tap, a click or a key, as phones do.
export const phoneSound = ['--autoplay-policy=document-user-activation-required'];

// A page whose console lines are kept, so a step can wait for the scene the game logs; `prepare` may
// set the page up before it loads.
export async function openGame(browser, url, viewport, prepare = null) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (prepare) await prepare(page);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('page error: ' + e.message));
  page.lines = lines;
  await page.goto(url);
  return page;
}

// The first line from index `from` on matching `pattern`.
export async function waitForLine(page, pattern, seconds, from = 0) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const line = page.lines.slice(from).find((l) => pattern.test(l));
    if (line) return line;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`no console line matching ${pattern} in ${seconds} s; the page said:\n${page.lines.join('\n')}`);
}

// The lines that show the page broke.
export function pageErrors(page) {
  return page.lines.filter((l) => /page error|Aborted|RuntimeError/.test(l));
}

export async function shot(page, name) {
  if (!shotsDir) return;
  fs.mkdirSync(shotsDir, { recursive: true });
  await page.screenshot({ path: path.join(shotsDir, name + '.png') });
}

export function pause(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Lets the page's clock run ahead of the wall clock: the game's draws and bots go by `seconds` of its
// time as fast as chromium can render the frames. Chromium's virtual time runs timers but no animation
// frames, so the frames go on a 60 Hz timer from here on; the page's time stands still in between.
export async function runPageTime(page, seconds) {
  await page.evaluate(() => _emscripten_set_main_loop_timing(0, 16));
  const cdp = await page.createCDPSession();
  const expired = new Promise((resolve) => cdp.once('Emulation.virtualTimeBudgetExpired', resolve));
  await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: seconds * 1000 });
  await expired;
  await cdp.detach();
}

// From home: a quick game against the bots, its stake confirmed, at 1280x720.
export async function startBotGame(page) {
  const at = page.lines.length;
  await page.mouse.click(640, 504);  // Quick game vs bots
  await pause(1000);
  await page.mouse.click(640, 490);  // Play, the stake confirmed
  await waitForLine(page, /Scene Game/, 10, at);
}

// Where the game shows the object at `objectPath` ("Root/Child/..."): { x, y, width, height } in CSS
// pixels from the page's top left, or null while it isn't shown.
export async function objectRect(page, objectPath) {
  const text = await page.evaluate((p) => Module.ccall('velmora_object_rect', 'string', ['string'], [p]),
    objectPath);
  if (!text) return null;
  const [x, y, width, height] = text.split(' ').map(Number);
  return { x, y, width, height };
}

// Waits until the object is shown, and returns its rectangle.
export async function waitForObject(page, objectPath, seconds) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const rect = await objectRect(page, objectPath);
    if (rect && rect.width > 0) return rect;
    await pause(100);
  }
  assert.fail(`${objectPath} was not shown in ${seconds} s; the page said:\n${page.lines.join('\n')}`);
}

// A finger's tap on the middle of what the game shows at `objectPath`.
export async function tapObject(page, objectPath, seconds = 10) {
  const r = await waitForObject(page, objectPath, seconds);
  await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
}

// A mouse click on the middle of it.
export async function clickObject(page, objectPath, seconds = 10) {
  const r = await waitForObject(page, objectPath, seconds);
  await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
}

// Every label shown now, with the size of its smallest text in CSS pixels: [{ size, path }].
export async function textSizes(page) {
  const text = await page.evaluate(() => Module.ccall('velmora_text_sizes', 'string', [], []));
  return text.split('\n').filter((l) => l).map((l) => {
    const [size, where] = l.split('\t');
    return { size: Number(size), path: where };
  });
}

// No label shown now smaller than `smallest` CSS pixels.
export async function expectReadable(page, what, smallest = 11) {
  const labels = await textSizes(page);
  assert.ok(labels.length > 0, `${what} shows no text`);
  const small = labels.filter((l) => l.size < smallest - 0.01);
  assert.deepEqual(small, [], `${what}: labels under ${smallest} CSS px`);
}

// The colour the page shows at (x, y) CSS pixels: [r, g, b]. The first pixel of a PNG's first row is
// stored as it is whatever the row's filter, so inflating the image data is all it takes.
export async function pixelAt(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 }, type: 'png' });
  const parts = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const rows = zlib.inflateSync(Buffer.concat(parts));
  return [rows[1], rows[2], rows[3]];
}

// A small PNG of one colour, as a phone's gallery would hand over.
export function solidPng(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(width).fill([r, g, b]).flat())]);
  const image = zlib.deflateSync(Buffer.concat(Array(height).fill(row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', image), chunk('IEND', Buffer.alloc(0))]);
}
