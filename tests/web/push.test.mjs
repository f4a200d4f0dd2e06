// Notifications in the browser: the site's settings.json names the push app, the page asks in the game
// and then the browser, and listens on the server's push channel over the browser's WebSocket (its
// session as a subprotocol); what the operator sends shows through the Notification API. A browser
// that refused notifications never listens, and shows nothing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, openGame, pageErrors, pause, playDir, startServer, tempDir, waitForLine } from './helpers.mjs';

const kApp = 'velmora-web';
const kToken = 'operator-token-0123456789';
let server;
let siteDir;
const browsers = [];
const profiles = [];  // the browsers' profile folders

before(async () => {
  // The staged game with the site's settings beside the page, as an operator deploys it.
  siteDir = tempDir('velmora-site-');
  fs.cpSync(playDir, siteDir, { recursive: true });
  fs.writeFileSync(path.join(siteDir, 'settings.json'), JSON.stringify({ pushAppId: kApp }));
  process.env.VELMORA_PUSH_TOKEN = kToken;
  server = await startServer({ webRoot: siteDir, args: ['--push-app-id', kApp] });
  delete process.env.VELMORA_PUSH_TOKEN;
});

after(async () => {
  for (const b of browsers) await b.close();
  if (server) await server.stop();
  for (const dir of [siteDir, ...profiles]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A page whose browser answers the permission with `setting` ("granted" or "denied"); every
// notification the game makes is logged to its console.
async function openPage(setting) {
  profiles.push(tempDir('velmora-chromium-'));
  const browser = await launch(profiles.at(-1));
  browsers.push(browser);
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setPermission',
    { origin: server.origin, permission: { name: 'notifications' }, setting });
  const game = await openGame(browser, server.origin + '/play/', { width: 1280, height: 720 });
  await game.evaluate(() => {
    const Shown = window.Notification;
    window.Notification = class extends Shown {
      constructor(title, options) {
        super(title, options);
        console.log(`notification shown: ${title} / ${options && options.body}`);
      }
    };
  });
  await waitForLine(game, /Scene Login/, 30);
  await pause(1000);
  await game.mouse.click(790, 442);  // ALLOW in the game's own prompt
  await pause(500);
  await game.mouse.click(640, 378);  // Play as guest
  await waitForLine(game, /Signed in to the room server/, 10);
  return game;
}

// The operator's notification to every listening device; how many got it.
async function send(message) {
  const answer = await fetch(server.origin + '/push/send', {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + kToken, 'Content-Type': 'application/json' },
    body: JSON.stringify({ title: 'Velmora', message }),
  });
  return (await answer.json()).delivered;
}

test('a page that may notify hears the push channel and shows what comes', async () => {
  const page = await openPage('granted');
  await waitForLine(page, /Push notifications allowed by the player/, 10);
  let delivered = 0;
  for (let i = 0; i < 40 && delivered === 0; ++i) {
    delivered = await send('The Friday tournament starts in an hour');
    if (!delivered) await pause(250);
  }
  assert.equal(delivered, 1, 'the page listens');
  await waitForLine(page, /notification shown: Velmora \/ The Friday tournament starts in an hour/, 10);
  assert.deepEqual(pageErrors(page), []);
  await page.browser().close();  // it listens no more
});

test('a page whose browser refused notifications never listens', async () => {
  const page = await openPage('denied');
  await waitForLine(page, /Push notifications refused by the player/, 10);
  await pause(2000);
  assert.equal(await send('Nobody hears this'), 0);
  assert.ok(!page.lines.some((l) => /notification shown/.test(l)));
});
