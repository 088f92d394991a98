// Before the program starts: its two pictures, fetched from the page's own
// folder into the working folder of its file system, so that the pictures on
// the server can be changed without building again. A picture that cannot
// be fetched is left out, and the program says so as it would on the
// desktop.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ['bkg1.bmp', 'op00.bmp'].forEach(function (name) {
    var dependency = 'picture ' + name;
    addRunDependency(dependency);
    fetch(name, { cache: 'no-cache' })
      .then(function (response) { return response.ok ? response.arrayBuffer() : null; })
      .then(function (data) { if (data) FS.writeFile(name, new Uint8Array(data)); })
      .catch(function (error) { console.warn(name + ': ' + error); })
      .finally(function () { removeRunDependency(dependency); });
  });
});
