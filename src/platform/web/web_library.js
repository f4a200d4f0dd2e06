// Runtime helpers SDL's audio calls without naming them as dependencies (emscripten 3.1.6 would only
// include them for its own SDL port).
mergeInto(LibraryManager.library, {
  velmora_web_runtime__deps: ['$autoResumeAudioContext', '$dynCall'],
  velmora_web_runtime: function () {},
});
