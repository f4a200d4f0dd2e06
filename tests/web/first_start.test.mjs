// The web game in Debian's chromium, served by velmora-server at /play/: first start -> guest -> home ->
// a game against the bots to its results -> home, then the page opened again finds the profile, with
// mouse clicks at 1280x720. Screenshots land in VELMORA_WEB_SHOTS when set.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import {
  clickObject, launch, openGame, pageErrors, pause, runPageTime, shot, startBotGame, startServer, tempDir, waitForLine,
} from './helpers.mjs';

let server;
let browser;
let profileDir;

before(async () => {
  server = await startServer();
  profileDir = tempDir('velmora-chromium-');
  browser = await launch(profileDir);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (profileDir) fs.rmSync(profileDir, { recursive: true, force: true });
});

test('first start, guest, home, a game against the bots to its results', async () => {
  const page = await openGame(browser, server.origin + '/play/', { width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  await shot(page, 'login-1280x720');
  await page.mouse.click(640, 378);  // Play as guest
  await waitForLine(page, /Scene Home/, 10);
  await pause(1000);
  await shot(page, 'home-1280x720');
  await startBotGame(page);
  await runPageTime(page, 8);  // the first cards drawn
  await shot(page, 'game-1280x720');
  await runPageTime(page, 332);
  await shot(page, 'results-1280x720');
  // The results' Home button leads home again: the results were up.
  const resultsAt = page.lines.length;
  await clickObject(page, 'GameScreen/WinGame/ResultDialog/Home');
  await runPageTime(page, 3);
  await waitForLine(page, /Scene Home/, 10, resultsAt);
  await page.close();
  // The profile was written to IndexedDB: the page opened again goes home, not to the login screen.
  const again = await openGame(browser, server.origin + '/play/', { width: 1280, height: 720 });
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30), /Scene Home/);
  await pause(1000);
  await shot(again, 'home-again-1280x720');
  for (const p of [page, again]) assert.deepEqual(pageErrors(p), []);
});
