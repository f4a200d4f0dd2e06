// The web game in Debian's headless chromium on loopback, served by velmora-server (--web-root): the bytes
// a first visit costs on the wire, the time from navigation to the first frame, the game's frames against
// the bots, and the tab's memory. Each run starts a fresh browser profile; the load average of the
// machine before and after is printed too, since other work on it shows in the times.
//
//   node bench/web-page.mjs [RUNS] [GAME_SECONDS]
//
// Needs `npm ci` in tests/web (puppeteer-core), the staged web game (build-web/play, or
// VELMORA_WEB_BUILD) and velmora-server (build/server, or VELMORA_SERVER_BINARY).
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';

import { launch, pause, startBotGame, startServer, tempDir, waitForLine } from '../tests/web/helpers.mjs';

const runs = Number(process.argv[2] || 5);
const gameSeconds = Number(process.argv[3] || 20);

// A loopback relay that counts the bytes each way: what the browser and the server send each other,
// headers and the service worker's fetches included.
async function countingRelay(port) {
  const counts = { down: 0, up: 0 };
  const relay = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    client.on('data', (b) => { counts.up += b.length; upstream.write(b); });
    upstream.on('data', (b) => { counts.down += b.length; client.write(b); });
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('close', end);
    upstream.on('close', end);
    client.on('error', end);
    upstream.on('error', end);
  });
  await new Promise((resolve) => relay.listen(0, '127.0.0.1', resolve));
  return { counts, origin: `http://127.0.0.1:${relay.address().port}`, close: () => relay.close() };
}

// Before the page's scripts: the time of the first WebGL draw (the first frame), and the length of
// every animation frame's work (the game's step, drawing and present all run in one).
function instrument() {
  window.velmoraBench = { firstDraw: 0, frames: [] };
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    for (const name of ['drawArrays', 'drawElements']) {
      const original = proto[name];
      proto[name] = function (...args) {
        if (!window.velmoraBench.firstDraw) window.velmoraBench.firstDraw = performance.now();
        return original.apply(this, args);
      };
    }
  }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => {
    const start = performance.now();
    callback(t);
    if (window.velmoraBench.recording) window.velmoraBench.frames.push(performance.now() - start);
  });
}

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
}

function spread(values, unit, digits = 0) {
  const sorted = [...values].sort((a, b) => a - b);
  const f = (v) => v.toFixed(digits) + unit;
  return `median ${f(quantile(sorted, 0.5))} (best ${f(sorted[0])}, worst ${f(sorted[sorted.length - 1])})`;
}

// The resident memory of the renderer process that runs the page (the largest renderer: the others
// hold a blank tab or nothing), in MB.
async function rendererRss(page) {
  const cdp = await page.browser().target().createCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  let largest = 0;
  for (const p of processInfo.filter((i) => i.type === 'renderer')) {
    const status = fs.readFileSync(`/proc/${p.id}/status`, 'utf8');
    largest = Math.max(largest, Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024);
  }
  return largest;
}

async function oneRun(server, index, report) {
  const relay = await countingRelay(server.port);
  const profile = tempDir('velmora-bench-chromium-');
  const browser = await launch(profile);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    page.lines = lines;
    const files = new Map();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    const urls = new Map();
    cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
    cdp.on('Network.loadingFinished', (e) => {
      const name = new URL(urls.get(e.requestId) || 'http://x/?').pathname.replace(/\.[0-9a-f]{16}\./, '.');
      files.set(name, (files.get(name) || 0) + e.encodedDataLength);
    });
    await page.evaluateOnNewDocument(instrument);

    // First visit: nothing cached; done once the service worker holds the build.
    await page.goto(relay.origin + '/play/');
    await waitForLine(page, /Scene Login/, 60);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await pause(500);
    const firstVisit = { ...relay.counts };
    const firstDraw = await page.evaluate(() => window.velmoraBench.firstDraw);
    report.bytes.push(firstVisit.down + firstVisit.up);
    report.firstFrame.push(firstDraw);
    if (index === 0) report.files = files;

    // Again, with the build in the worker's cache and the browser's.
    const before = relay.counts.down + relay.counts.up;
    lines.length = 0;
    await page.reload();
    await waitForLine(page, /Scene Login/, 60);
    report.againFrame.push(await page.evaluate(() => window.velmoraBench.firstDraw));
    report.againBytes.push(relay.counts.down + relay.counts.up - before);

    // A game against the bots at the wall clock's pace.
    await page.mouse.click(640, 378);  // Play as guest
    await waitForLine(page, /Scene Home/, 10);
    await pause(1000);
    await startBotGame(page);
    await pause(2000);
    await page.evaluate(() => { window.velmoraBench.recording = true; });
    await pause(gameSeconds * 1000);
    const frames = await page.evaluate(() => {
      window.velmoraBench.recording = false;
      return window.velmoraBench.frames;
    });
    report.frameP50.push(quantile(frames, 0.5));
    report.frameP99.push(quantile(frames, 0.99));
    report.frameCount.push(frames.length);
    const heap = await page.evaluate(() => ({
      js: performance.memory ? performance.memory.usedJSHeapSize : 0,
      wasm: HEAPU8.length,
    }));
    report.jsHeap.push(heap.js / 1048576);
    report.wasmHeap.push(heap.wasm / 1048576);
    report.rss.push(await rendererRss(page));
    await cdp.detach();
  } finally {
    await browser.close();
    relay.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const report = {
  bytes: [], firstFrame: [], againFrame: [], againBytes: [], frameP50: [], frameP99: [], frameCount: [],
  jsHeap: [], wasmHeap: [], rss: [], files: null,
};
const loadBefore = os.loadavg();
const server = await startServer();
try {
  for (let i = 0; i < runs; ++i) await oneRun(server, i, report);
} finally {
  await server.stop();
}
const loadAfter = os.loadavg();

const mb = (b) => (b / 1e6).toFixed(2) + ' MB';
console.log(`web page, ${runs} runs in headless chromium on loopback (${os.cpus().length} cores)`);
console.log(`  first visit on the wire: ${spread(report.bytes.map((b) => b / 1e6), ' MB', 2)}`);
for (const [name, bytes] of [...report.files].sort((a, b) => b[1] - a[1]))
  if (bytes > 0) console.log(`    ${name}: ${mb(bytes)} (the page's own fetches)`);
console.log(`  navigation to first frame: ${spread(report.firstFrame, ' ms')}`);
console.log(`  again, from the caches: ${spread(report.againFrame, ' ms')}, ` +
  `${spread(report.againBytes.map((b) => b / 1e3), ' kB', 1)} on the wire`);
console.log(`  game frames (${gameSeconds} s each run, ${spread(report.frameCount, ' frames')}): ` +
  `p50 ${spread(report.frameP50, ' ms', 2)}; p99 ${spread(report.frameP99, ' ms', 2)}`);
console.log(`  memory in the game: renderer RSS ${spread(report.rss, ' MB')}; ` +
  `wasm heap ${spread(report.wasmHeap, ' MB')}; JS heap ${spread(report.jsHeap, ' MB', 1)}`);
console.log(`  load average before ${loadBefore.map((l) => l.toFixed(2)).join(' ')}, ` +
  `after ${loadAfter.map((l) => l.toFixed(2)).join(' ')}`);
