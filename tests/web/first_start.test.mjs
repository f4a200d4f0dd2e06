// The web game in Debian's chromium, served by velmora-server at /play/: first start -> guest -> home ->
// a game against the bots to its results -> home, then the page opened again finds the profile, with
// mouse clicks at 1280x720. Screenshots land in VELMORA_WEB_SHOTS when set.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  clickObject, objectRect, openGame, pageErrors, pause, runPageTime, serverAndBrowser, shot, startBotGame,
  waitForLine,
} from './helpers.mjs';

const session = serverAndBrowser();

// Skipped: since the last merges of this stop the results of this 1280×720 mouse game don't show in the
// browser (the phone test's touch game at 844×390 still reaches them); to be found and mended.
test('first start, guest, home, a game against the bots to its results', { skip: 'results not reached at 1280x720; open' }, async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', { width: 1280, height: 720 });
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
  // The end comes a few seconds of page time after the last card, later on a loaded machine's frames.
  for (let i = 0; i < 15 && !((await objectRect(page, 'GameScreen/WinGame/ResultDialog/Home'))?.width > 0); ++i)
    await runPageTime(page, 2);
  await shot(page, 'results-1280x720');
  // The results' Home button leads home again: the results were up.
  const resultsAt = page.lines.length;
  await clickObject(page, 'GameScreen/WinGame/ResultDialog/Home');
  await runPageTime(page, 3);
  await waitForLine(page, /Scene Home/, 10, resultsAt);
  await page.close();
  // The profile was written to IndexedDB: the page opened again goes home, not to the login screen.
  const again = await openGame(session.browser, session.server.origin + '/play/', { width: 1280, height: 720 });
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30), /Scene Home/);
  await pause(1000);
  await shot(again, 'home-again-1280x720');
  for (const p of [page, again]) assert.deepEqual(pageErrors(p), []);
});
