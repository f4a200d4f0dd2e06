// The web build on a phone held sideways, by touch: taps aimed at the game's own controls (their places
// asked of the game) at 844x390 and 740x360, at device pixel ratios of 3 and 2; no label under 11 CSS
// px on any screen or panel; the profile kept across a reload and a browser restart; a second tab
// refused until the first closes; the upright notice; sound started by the first tap.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import {
  expectReadable, launch, objectRect, openGame, pageErrors, pause, phone, phoneSound, runPageTime, serverAndBrowser,
  shot, tapObject, waitForLine, waitForObject,
} from './helpers.mjs';

const session = serverAndBrowser(phoneSound);

// A page left open holds the profile: the next test's tab would be refused.
afterEach(async () => {
  for (const page of await session.browser.pages()) await page.close();
});

const sideways = phone(844, 390, 3);

test('a phone held sideways: first start, guest, home, a game against the bots to its results, by touch', async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', sideways);
  await waitForLine(page, /Scene Login/, 30);
  // The canvas has the device's pixels: CSS size times the pixel ratio.
  assert.deepEqual(await page.evaluate(() => [Module.canvas.width, Module.canvas.height]), [2532, 1170]);
  await expectReadable(page, 'the login screen');
  await shot(page, 'login-844x390');
  // No sound before a tap (the browser holds it back); the first tap starts it.
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'suspended');
  await tapObject(page, 'Login/LoginPanel/LoginAsGuest');
  await waitForLine(page, /Scene Home/, 10);
  await waitForLine(page, /Sound is on/, 10);
  await pause(1000);
  await expectReadable(page, 'home');
  await shot(page, 'home-844x390');

  await tapObject(page, 'Home/PlayArea/OpenPlayConfirmation');
  await waitForObject(page, 'Home/playConfirmation/Dialog/Play0', 5);
  await pause(500);
  await expectReadable(page, 'the quick game dialog');
  await tapObject(page, 'Home/playConfirmation/Dialog/Play0');
  await waitForLine(page, /Scene Game/, 10);
  await pause(1000);
  await expectReadable(page, 'the table, getting ready');
  await runPageTime(page, 8);  // the first cards drawn
  await expectReadable(page, 'the table');
  await shot(page, 'game-844x390');
  await runPageTime(page, 332);
  await waitForObject(page, 'GameScreen/WinGame/ResultDialog/Home', 5);
  await expectReadable(page, 'the results');
  await shot(page, 'results-844x390');
  const resultsAt = page.lines.length;
  await tapObject(page, 'GameScreen/WinGame/ResultDialog/Home');
  await runPageTime(page, 3);
  await waitForLine(page, /Scene Home/, 10, resultsAt);

  assert.deepEqual(pageErrors(page), []);
  await page.close();

  // The page opened again finds the profile, and so does a reload of it.
  const again = await openGame(session.browser, session.server.origin + '/play/', sideways);
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30), /Scene Home/);
  const reloadAt = again.lines.length;
  await again.reload();
  assert.match(await waitForLine(again, /Scene (Home|Login)/, 30, reloadAt), /Scene Home/);
  assert.deepEqual(pageErrors(again), []);
  await again.close();
});

test('every panel of home fits a phone at 740x360, readable', async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', phone(740, 360, 2));
  assert.match(await waitForLine(page, /Scene (Home|Login)/, 30), /Scene Home/);
  assert.deepEqual(await page.evaluate(() => [Module.canvas.width, Module.canvas.height]), [1480, 720]);
  await pause(1000);
  await expectReadable(page, 'home');
  const panels = [
    ['Header/OpenPlayerProfile', 'playerProfile'], ['Header/OpenSettings', 'settings'],
    ['Header/Coins/OpenWatchVideo', 'WatchVideo'], ['PlayArea/OpenCreateOrJoin', 'createOrJoin'],
    ['Tiles/OpenDailyBonus', 'dailyBonus'], ['Tiles/OpenDailySpin', 'dailySpin'],
    ['Tiles/OpenAchievement', 'achievement'], ['Tiles/OpenCoinHistory', 'coinHistory'],
    ['Tiles/OpenHowToPlay', 'howToPlay'], ['Tiles/OpenRateUs', 'rateUs'], ['Header/OpenQuitGame', 'quitGame'],
  ];
  for (const [opener, panel] of panels) {
    await tapObject(page, 'Home/' + opener);
    const box = await waitForObject(page, `Home/${panel}/Dialog`, 5);
    await pause(600);  // the panel's entrance
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 740.5 && box.y + box.height <= 360.5,
      `${panel} leaves the screen: ${JSON.stringify(box)}`);
    await expectReadable(page, panel);
    await shot(page, `${panel}-740x360`);
    await tapObject(page, `Home/${panel}/Dialog/Close${panel[0].toUpperCase()}${panel.slice(1)}`);
    await pause(600);
    // Some panels show an advert as they close.
    if (await objectRect(page, 'Advert')) {
      await tapObject(page, 'Advert/Close', 10);
      await pause(600);
    }
    assert.equal(await objectRect(page, `Home/${panel}/Dialog`), null, `${panel} stays open`);
  }
  assert.deepEqual(pageErrors(page), []);
  await page.close();
});

test('a second tab is refused while the first has the profile, and starts once it closes', async () => {
  const first = await openGame(session.browser, session.server.origin + '/play/', sideways);
  await waitForLine(first, /Scene Home/, 30);
  const second = await openGame(session.browser, session.server.origin + '/play/', sideways);
  await waitForLine(second, /The profile is open in another tab/, 30);
  await pause(2000);
  assert.equal(second.lines.filter((l) => /Scene /.test(l)).length, 0, 'the second tab started the game');
  assert.equal(await second.$eval('#elsewhere', (e) => getComputedStyle(e).display), 'flex');
  assert.match(await second.$eval('#elsewhere', (e) => e.textContent),
    /Velmora is already running with this data folder/);
  // It never read the profile, so it can't write it either.
  assert.equal(await second.evaluate(() => FS.analyzePath('/data').exists), false);
  await shot(second, 'second-tab-844x390');
  await first.close();
  assert.match(await waitForLine(second, /Scene (Home|Login)/, 30), /Scene Home/);
  assert.equal(await second.$eval('#elsewhere', (e) => getComputedStyle(e).display), 'none');
  assert.deepEqual(pageErrors(second), []);
  await second.close();
});

test('held upright, the page asks to turn the phone', async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', phone(390, 844, 3));
  await waitForLine(page, /Scene Home/, 30);
  assert.equal(await page.$eval('#turn', (e) => getComputedStyle(e).display), 'flex');
  await shot(page, 'upright-390x844');
  // Turned sideways, the game fills the screen at the device's pixels.
  await page.setViewport(sideways);
  await pause(1000);
  assert.equal(await page.$eval('#turn', (e) => getComputedStyle(e).display), 'none');
  assert.deepEqual(await page.evaluate(() => [Module.canvas.width, Module.canvas.height]), [2532, 1170]);
  await tapObject(page, 'Home/Header/OpenSettings');
  await waitForObject(page, 'Home/settings/Dialog', 5);
  await page.close();
});

test('the profile survives a browser restart', async () => {
  await session.browser.close();
  session.browser = await launch(session.profileDir, phoneSound);
  const page = await openGame(session.browser, session.server.origin + '/play/', sideways);
  assert.match(await waitForLine(page, /Scene (Home|Login)/, 30), /Scene Home/);
  assert.deepEqual(pageErrors(page), []);
  await page.close();
});
