// The web build in Debian's chromium: first start -> guest -> home -> a game against the bots to its
// results -> home, then the page opened again finds the profile, with mouse clicks at 1280x720. The page
// is served on loopback from the build folder (VELMORA_WEB_BUILD, default build-web/src); screenshots
// land in VELMORA_WEB_SHOTS when set.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  clickObject, expectNoErrors, launch, openGame, pause, runPageTime, serveBuild, shot, waitForLine,
} from './helpers.mjs';

let site;
let browser;
let profileDir;

before(async () => {
  site = await serveBuild();
  profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  browser = await launch(profileDir);
});

after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
  if (profileDir) fs.rmSync(profileDir, { recursive: true, force: true });
});

test('first start, guest, home, a game against the bots to its results', async () => {
  const page = await openGame(browser, site.origin, { width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  await shot(page, 'login-1280x720');
  await clickObject(page, 'Login/LoginPanel/LoginAsGuest');
  await waitForLine(page, /Scene Home/, 10);
  await pause(1000);
  await shot(page, 'home-1280x720');
  await clickObject(page, 'Home/PlayArea/OpenPlayConfirmation');
  await pause(1000);
  await shot(page, 'confirm-1280x720');
  await clickObject(page, 'Home/playConfirmation/Dialog/Play0');  // the stake confirmed
  await waitForLine(page, /Scene Game/, 10);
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
  const again = await openGame(browser, site.origin, { width: 1280, height: 720 });
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30), /Scene Home/);
  await pause(1000);
  await shot(again, 'home-again-1280x720');
  for (const p of [page, again]) expectNoErrors(p);
});
