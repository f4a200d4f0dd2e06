// The web build in Debian's chromium: first start -> guest -> home -> a game against the bots to its
// results -> home, then the page opened again finds the profile, with mouse clicks at 1280x720. The page is served on loopback from the build folder
// (VELMORA_WEB_BUILD, default build-web/src); screenshots land in VELMORA_WEB_SHOTS when set.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = process.env.VELMORA_WEB_BUILD || path.join(here, '..', '..', 'build-web', 'src');
const shotsDir = process.env.VELMORA_WEB_SHOTS || '';
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

let server;
let origin;
let browser;
let profileDir;

function serve(root) {
  return http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.join(root, name);
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    });
  });
}

// Chromium as the tests run it: headless, no network of its own, a fresh profile; no sandbox only as
// root, where chromium refuses to start with one.
async function launch(userDataDir) {
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir,
    args,
  });
}

// A page whose console lines are kept, so a step can wait for the scene the game logs.
async function openGame(viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('page error: ' + e.message));
  page.lines = lines;
  await page.goto(origin + '/velmora.html');
  return page;
}

// The first line from index `from` on matching `pattern`.
async function waitForLine(page, pattern, seconds, from = 0) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const line = page.lines.slice(from).find((l) => pattern.test(l));
    if (line) return line;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`no console line matching ${pattern} in ${seconds} s; the page said:\n${page.lines.join('\n')}`);
}

async function shot(page, name) {
  if (shotsDir) await page.screenshot({ path: path.join(shotsDir, name + '.png') });
}

// Lets the page's clock run ahead of the wall clock: the game's draws and bots go by `seconds` of its
// time as fast as chromium can render the frames. Chromium's virtual time runs timers but no animation
// frames, so the frames go on a 60 Hz timer from here on; the page's time stands still in between.
async function runPageTime(page, seconds) {
  await page.evaluate(() => _emscripten_set_main_loop_timing(0, 16));
  const cdp = await page.createCDPSession();
  const expired = new Promise((resolve) => cdp.once('Emulation.virtualTimeBudgetExpired', resolve));
  await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: seconds * 1000 });
  await expired;
  await cdp.detach();
}

before(async () => {
  assert.ok(fs.existsSync(path.join(buildDir, 'velmora.html')), `no web build in ${buildDir}`);
  if (shotsDir) fs.mkdirSync(shotsDir, { recursive: true });
  server = serve(buildDir);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  browser = await launch(profileDir);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (profileDir) fs.rmSync(profileDir, { recursive: true, force: true });
});

test('first start, guest, home, a game against the bots to its results', async () => {
  const page = await openGame({ width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  await shot(page, 'login-1280x720');
  await page.mouse.click(640, 378);  // Play as guest
  await waitForLine(page, /Scene Home/, 10);
  await new Promise((r) => setTimeout(r, 1000));
  await shot(page, 'home-1280x720');
  await page.mouse.click(640, 504);  // Quick game vs bots
  await new Promise((r) => setTimeout(r, 1000));
  await shot(page, 'confirm-1280x720');
  await page.mouse.click(640, 490);  // Play, the stake confirmed
  await waitForLine(page, /Scene Game/, 10);
  await new Promise((r) => setTimeout(r, 2000));
  await shot(page, 'game-1280x720');
  await runPageTime(page, 340);
  await shot(page, 'results-1280x720');
  // The results' Home button leads home again: the results were up.
  const resultsAt = page.lines.length;
  await page.mouse.click(1005, 616);
  await runPageTime(page, 3);
  await waitForLine(page, /Scene Home/, 10, resultsAt);
  await page.close();
  // The profile was written to IndexedDB: the page opened again goes home, not to the login screen.
  const again = await openGame({ width: 1280, height: 720 });
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30), /Scene Home/);
  await new Promise((r) => setTimeout(r, 1000));
  await shot(again, 'home-again-1280x720');
  for (const p of [page, again])
    assert.deepEqual(p.lines.filter((l) => /page error|Aborted|RuntimeError/.test(l)), []);
});
