// Linked into every program of the web build. Once the program has waited
// (through Asyncify), its main returns in a later task than the one that
// started it, which the runtime does not see as the program's end: told
// here, so that the runtime ends (destructors, stdio) and Module.onExit
// reports it to the page.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function () {
  if (typeof Asyncify !== 'object' || !Asyncify.currData) return;
  Asyncify.whenDone().then(function (code) {
    runtimeKeepaliveCounter = 0;
    try {
      exit(code);
    } catch (error) {
      if (!(error instanceof ExitStatus)) throw error;
    }
  }, function (error) {
    if (!(error instanceof ExitStatus)) abort(error);
  });
});
