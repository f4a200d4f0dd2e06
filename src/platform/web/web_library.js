// Runtime helpers SDL's audio calls without naming them as dependencies (emscripten 3.1.6 would only
// include them for its own SDL port).
mergeInto(LibraryManager.library, {
  velmora_web_runtime__deps: ['$autoResumeAudioContext', '$dynCall'],
  velmora_web_runtime: function () {},

  // The Notification API (browser_notifier.cpp). The answer is kept in `Module.velmoraNotifications`:
  // undefined while the player has not answered, then 1 for granted and 0 for anything else.
  velmora_notification_ask: function () {
    if (typeof Notification === 'undefined') {
      Module.velmoraNotifications = 0;
    } else if (Notification.permission !== 'default') {
      Module.velmoraNotifications = Notification.permission === 'granted' ? 1 : 0;
    } else {
      Module.velmoraNotifications = undefined;
      Promise.resolve(Notification.requestPermission()).then(
        function (p) { Module.velmoraNotifications = p === 'granted' ? 1 : 0; },
        function () { Module.velmoraNotifications = 0; });
    }
  },
  velmora_notification_state: function () {
    return Module.velmoraNotifications === undefined ? -1 : Module.velmoraNotifications;
  },
  velmora_notification_show: function (title, message) {
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return 0;
    try {
      new Notification(UTF8ToString(title), { body: UTF8ToString(message) });
      return 1;
    } catch (e) {
      return 0;  // a browser that shows them only from a service worker
    }
  },

  // The provider's sign-in window (web_google_sign_in.cpp). The game's own address, opened there on the
  // way back, posts its query here (shell.html); `Module.velmoraSignInAnswer` keeps it.
  velmora_sign_in_open: function (url) {
    Module.velmoraSignInAnswer = undefined;
    if (!Module.velmoraSignInListening) {
      Module.velmoraSignInListening = true;
      window.addEventListener('message', function (e) {
        if (e.origin === location.origin && e.data && typeof e.data.velmoraSignIn === 'string')
          Module.velmoraSignInAnswer = e.data.velmoraSignIn;
      });
    }
    Module.velmoraSignInWindow = window.open(UTF8ToString(url), 'velmora-sign-in', 'popup,width=520,height=640');
    return Module.velmoraSignInWindow ? 1 : 0;
  },
  // 1 once the answer came, 0 when the window was closed without one, -1 while it is open.
  velmora_sign_in_state: function () {
    if (Module.velmoraSignInAnswer !== undefined) return 1;
    var w = Module.velmoraSignInWindow;
    return !w || w.closed ? 0 : -1;
  },
  velmora_sign_in_close: function () {
    var w = Module.velmoraSignInWindow;
    if (w && !w.closed) w.close();
    Module.velmoraSignInWindow = null;
  },
});
