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
});
