// Test binaries under node: the environment that CTest gives them (SDL's
// video driver and the like) becomes the program's own, and SDL's look at
// the browser's game controllers finds none.
if (typeof process === 'object' && process.env) {
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    Object.assign(ENV, process.env);
  });
  if (typeof navigator === 'undefined') globalThis.navigator = {};
}
