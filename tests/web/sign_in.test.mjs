// Sign-in in the browser through the providers' web redirects, against a fake provider of the test's
// own on loopback (as the desktop's sign-in tests use one): the provider's page opens in a window of its
// own and sends the player back to the game's address. Google's answer is a code, which the page trades
// for tokens only with the verifier of the challenge it showed (PKCE S256); Facebook's is an access
// token in the fragment, which the page's Graph request carries. The player comes home signed in under
// the account's name.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, openGame, pageErrors, pause, playDir, shot, startServer, tempDir, waitForLine } from './helpers.mjs';

const kClient = 'web-client-1.apps.example';
let server;
let provider;
let siteDir;
const browsers = [];
const profiles = [];  // the browsers' profile folders
const seen = { challenge: '', redirectUri: '', exchanged: false, graphToken: '' };

function base64url(bytes) {
  return Buffer.from(bytes).toString('base64url');
}

// /authorize sends the browser back with a code for the challenge it was shown; /token trades it only
// against the matching verifier, and answers pages of any origin (Google's token endpoint does too).
function fakeProvider() {
  return http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/authorize') {
      const q = url.searchParams;
      assert.equal(q.get('client_id'), kClient);
      assert.equal(q.get('code_challenge_method'), 'S256');
      seen.challenge = q.get('code_challenge');
      seen.redirectUri = q.get('redirect_uri');
      res.writeHead(302, { Location: `${seen.redirectUri}?code=the-code&state=${encodeURIComponent(q.get('state'))}` });
      res.end();
      return;
    }
    if (url.pathname === '/dialog') {
      const q = url.searchParams;
      assert.equal(q.get('client_id'), 'fb-app-1');
      assert.equal(q.get('response_type'), 'token');
      res.writeHead(302, { Location: `${q.get('redirect_uri')}#access_token=fb-token&state=${encodeURIComponent(q.get('state'))}` });
      res.end();
      return;
    }
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization' };
    if (url.pathname === '/me' && req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    if (url.pathname === '/me') {
      seen.graphToken = req.headers.authorization || '';
      const ok = seen.graphToken === 'Bearer fb-token';
      res.writeHead(ok ? 200 : 400, { 'Content-Type': 'application/json', ...cors });
      res.end(JSON.stringify(ok ? { id: '42', first_name: 'Bo', last_name: 'Park' } : { error: { message: 'Invalid OAuth access token' } }));
      return;
    }
    if (url.pathname === '/token' && req.method === 'POST') {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => {
        const f = new URLSearchParams(body);
        const verified = base64url(crypto.createHash('sha256').update(f.get('code_verifier') || '').digest());
        const ok = f.get('grant_type') === 'authorization_code' && f.get('code') === 'the-code' &&
          f.get('client_id') === kClient && f.get('redirect_uri') === seen.redirectUri && verified === seen.challenge;
        seen.exchanged = ok;
        const claims = { name: 'Ann Lee', picture: 'https://pictures.example/ann.png' };
        const idToken = `${base64url('{"alg":"RS256"}')}.${base64url(JSON.stringify(claims))}.c2ln`;
        res.writeHead(ok ? 200 : 400, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
        res.end(JSON.stringify(ok ? { access_token: 'at-1', id_token: idToken } : { error: 'invalid_grant' }));
      });
      return;
    }
    res.writeHead(404);
    res.end();
  });
}

before(async () => {
  provider = fakeProvider();
  await new Promise((resolve) => provider.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${provider.address().port}`;
  // The site's settings name the provider, as the desktop's do.
  siteDir = tempDir('velmora-site-');
  fs.cpSync(playDir, siteDir, { recursive: true });
  fs.writeFileSync(path.join(siteDir, 'settings.json'), JSON.stringify({
    googleClientId: kClient, googleAuthorizationUrl: base + '/authorize', googleTokenUrl: base + '/token',
    facebookAppId: 'fb-app-1', facebookDialogUrl: base + '/dialog', facebookGraphUrl: base + '/',
  }));
  server = await startServer({ webRoot: siteDir });
});

after(async () => {
  for (const b of browsers) await b.close();
  if (server) await server.stop();
  if (provider) provider.close();
  for (const dir of [siteDir, ...profiles]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// A fresh browser on the login screen.
async function loginScreen() {
  profiles.push(tempDir('velmora-chromium-'));
  const browser = await launch(profiles.at(-1));
  browsers.push(browser);
  const page = await openGame(browser, server.origin + '/play/', { width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  await pause(500);
  return page;
}

test('Google sign-in through the provider\'s web redirect', async () => {
  const page = await loginScreen();
  const browser = page.browser();
  const at = page.lines.length;
  await page.mouse.click(640, 484);  // Sign in with Google
  await waitForLine(page, /Scene Home/, 20, at);
  assert.ok(seen.exchanged, 'the code was traded with the verifier of its challenge');
  assert.equal(seen.redirectUri, server.origin + '/play/');
  await pause(1000);
  await shot(page, 'google-home-1280x720');
  assert.deepEqual(pageErrors(page), []);
  assert.equal((await browser.pages()).length, 2, 'the sign-in window closed (the blank start page and the game stay)');
});

test('Facebook login through its web login dialog', async () => {
  const page = await loginScreen();
  const at = page.lines.length;
  await page.mouse.click(640, 584);  // Sign in with Facebook
  await waitForLine(page, /Scene Home/, 20, at);
  assert.equal(seen.graphToken, 'Bearer fb-token', 'the Graph request carried the dialog\'s token');
  await pause(1000);
  await shot(page, 'facebook-home-1280x720');
  assert.deepEqual(pageErrors(page), []);
  assert.equal((await page.browser().pages()).length, 2, 'the login window closed');
});
