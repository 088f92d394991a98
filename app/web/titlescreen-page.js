// The page around the program: it lays out the canvas and the keys for
// touch, offers fullscreen, and gives the program its Module (the canvas,
// where its output goes, what the page says when it ends). A file of its
// own, loaded before the program's titlescreen.js, so that a host may
// forbid inline scripts (see the zip's README).
'use strict';
var game = document.getElementById('game');
var canvas = document.getElementById('canvas');
var statusLine = document.getElementById('status');
var fullscreenButton = document.getElementById('fullscreen');
var pad = document.getElementById('pad');
var actions = document.getElementById('actions');
var ended = false;

// --- Scale ---------------------------------------------------------------
// The canvas is shown at the largest whole number of the screen's own
// pixels (device pixels) per picture pixel that fits the game area,
// centred on whole device pixels; at least one, from the top left, with
// the area scrolling, when even that does not fit. On the usual desktop
// screen a device pixel is a CSS pixel; on a phone of 3 device pixels to
// the CSS pixel a scale of 5 shows the picture at 5/3 of its CSS size,
// still every picture pixel a square of 5 x 5 screen pixels. The keys for
// touch go beside the canvas or below it, whichever leaves the larger
// scale, and never over it.
var gap = 12;
function layout() {
  var ratio = window.devicePixelRatio || 1;
  var width = game.clientWidth, height = game.clientHeight;
  var w = canvas.width, h = canvas.height;
  // The program has ended and taken its window away: nothing to show.
  if (!w || !h) {
    canvas.style.width = canvas.style.height = '0';
    game.classList.remove('with-keys');
    game.dataset.keys = 'none';
    game.dataset.laidOut = game.offsetWidth + ' x ' + game.offsetHeight;
    return;
  }
  var fit = function (roomWidth, roomHeight) {
    if (roomWidth <= 0 || roomHeight <= 0) return 0;
    return Math.floor(Math.min(roomWidth * ratio / w, roomHeight * ratio / h));
  };
  var keys = touchKeysWanted;
  game.classList.toggle('with-keys', keys);
  var padWidth = 0, padHeight = 0, actionsWidth = 0, actionsHeight = 0;
  if (keys) {
    padWidth = pad.offsetWidth; padHeight = pad.offsetHeight;
    actionsWidth = actions.offsetWidth; actionsHeight = actions.offsetHeight;
  }
  var keysWidth = padWidth + actionsWidth, keysHeight = Math.max(padHeight, actionsHeight);
  var mode = 'alone', scale = fit(width, height);
  if (keys) {
    var beside = height >= keysHeight ? fit(width - keysWidth - 2 * gap, height) : 0;
    var below = width >= keysWidth + gap ? fit(width, height - keysHeight - gap) : 0;
    // Where neither fits, the keys go below the canvas, the area scrolling.
    mode = beside > below || (beside === below && beside > 0 && width > height) ? 'beside' : 'below';
    scale = Math.max(beside, below);
  }
  var fits = scale >= 1;
  scale = Math.max(scale, 1);
  var shownWidth = w * scale / ratio, shownHeight = h * scale / ratio;
  // Whole device pixels, so that every picture pixel is as wide as the next.
  var snap = function (css) { return Math.max(0, Math.floor(css * ratio + 1e-6)) / ratio; };
  var left, top;
  if (mode === 'beside') {
    left = snap((width - shownWidth - keysWidth - 2 * gap) / 2 + padWidth + gap);
    top = snap((height - shownHeight) / 2);
    place(pad, left - gap - padWidth, (height - padHeight) / 2);
    place(actions, left + shownWidth + gap, (height - actionsHeight) / 2);
  } else if (mode === 'below') {
    left = snap((width - shownWidth) / 2);
    top = snap((height - shownHeight - keysHeight - gap) / 2);
    var keysTop = top + shownHeight + gap;
    var padLeft = Math.max(0, Math.min(left, (width - keysWidth - gap) / 2));
    place(pad, padLeft, keysTop);
    place(actions, Math.max(padLeft + padWidth + gap, Math.min(left + shownWidth, width) - actionsWidth),
          keysTop);
  } else {
    left = snap((width - shownWidth) / 2);
    top = snap((height - shownHeight) / 2);
  }
  game.classList.toggle('overflowing', !fits);
  // The browser keeps lengths in steps of 1/64 CSS pixel, so a third of a
  // pixel cannot be a length: the canvas keeps its own size in CSS pixels
  // and is placed and scaled by a transform, which is not stepped.
  canvas.style.width = w + 'px';
  canvas.style.height = h + 'px';
  canvas.style.transform = 'translate(' + left + 'px, ' + top + 'px) scale(' + scale / ratio + ')';
  game.dataset.scale = String(scale);
  game.dataset.laidOut = game.offsetWidth + ' x ' + game.offsetHeight;
  game.dataset.keys = keys ? mode : 'none';
  // The fullscreen button rests out of sight when it would cover the canvas.
  coveringCorner = top < 52 && left + shownWidth > width - 52;
  fullscreenButton.classList.toggle('resting', coveringCorner && !pointerMoved);
}
function place(element, left, top) {
  element.style.left = Math.max(0, left) + 'px';
  element.style.top = Math.max(0, top) + 'px';
}
// Again whenever the area, the canvas's size or the device pixel ratio
// changes (resizing, turning a phone, fullscreen, zooming the page).
new ResizeObserver(layout).observe(game, { box: 'border-box' });
new MutationObserver(layout).observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });
window.addEventListener('resize', layout);
(function watchRatio() {
  var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
  query.addEventListener('change', function () { layout(); watchRatio(); }, { once: true });
})();

// --- Keys for touch --------------------------------------------------------
// Shown where the main pointer is coarse (a finger) and the device has
// touch, or once the page has been touched. A press is the key itself:
// the key events that a keyboard would send, dispatched on the canvas
// (with the focus, as typed keys are), from where they reach SDL's
// listeners on the window. Held, the key repeats as a keyboard's does:
// after 500 ms, then every 33 ms (30 times a second).
var repeatDelay = 500, repeatInterval = 33;
var coarse = window.matchMedia('(pointer: coarse)');
var touched = false;
var touchKeysWanted = false;
function updateTouchKeys() {
  var hasTouch = (navigator.maxTouchPoints || 0) > 0 || 'ontouchstart' in window;
  touchKeysWanted = touched || (coarse.matches && hasTouch);
  layout();
}
coarse.addEventListener('change', updateTouchKeys);
window.addEventListener('touchstart', function () {
  if (!touched) { touched = true; updateTouchKeys(); }
}, { capture: true, passive: true });

var releases = [];
var keyCodes = { ArrowUp: 38, ArrowDown: 40, Enter: 13, Escape: 27 };
function sendKey(type, key, repeat) {
  canvas.dispatchEvent(new KeyboardEvent(type, {
    key: key, code: key, keyCode: keyCodes[key], which: keyCodes[key], repeat: repeat,
    bubbles: true, cancelable: true, composed: true }));
}
Array.prototype.forEach.call(document.querySelectorAll('.keys button'), function (button) {
  var key = button.dataset.key;
  var pointer = null, timer = 0;
  var release = function () {
    if (pointer === null) return;
    pointer = null;
    clearTimeout(timer);
    button.classList.remove('held');
    sendKey('keyup', key, false);
  };
  releases.push(release);
  var repeat = function () {
    sendKey('keydown', key, true);
    timer = setTimeout(repeat, repeatInterval);
  };
  button.addEventListener('pointerdown', function (event) {
    event.preventDefault();
    if (pointer !== null || ended) return;
    pointer = event.pointerId;
    button.setPointerCapture(pointer);
    button.classList.add('held');
    sendKey('keydown', key, false);
    timer = setTimeout(repeat, repeatDelay);
  });
  button.addEventListener('pointerup', release);
  button.addEventListener('pointercancel', release);
  button.addEventListener('lostpointercapture', release);
  // Pressed by other means than a pointer (a screen reader's activation):
  // a press and its release.
  button.addEventListener('click', function (event) {
    if (event.detail !== 0 || ended) return;
    sendKey('keydown', key, false);
    sendKey('keyup', key, false);
  });
  // Typed keys stay the canvas's.
  button.addEventListener('mousedown', function (event) { event.preventDefault(); });
  button.addEventListener('focus', function () { canvas.focus({ preventScroll: true }); });
  button.addEventListener('contextmenu', function (event) { event.preventDefault(); });
});

// --- Fullscreen -------------------------------------------------------------
// The game area, keys and all, goes fullscreen. Browsers take Escape to
// leave fullscreen and do not pass it on; where one does pass it on, the
// page takes it the same way: in fullscreen Escape leaves fullscreen, and
// only outside it does Escape reach the program and end the game. The
// on-screen Escape key always ends the game.
var coveringCorner = false, pointerMoved = true, restTimer = 0;
function fullscreenElement() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}
function leaveFullscreen() {
  if (!fullscreenElement()) return;
  (document.exitFullscreen || document.webkitExitFullscreen).call(document);
}
if (document.fullscreenEnabled || document.webkitFullscreenEnabled) {
  fullscreenButton.hidden = false;
  fullscreenButton.addEventListener('click', function () {
    if (fullscreenElement()) {
      leaveFullscreen();
    } else {
      var request = game.requestFullscreen || game.webkitRequestFullscreen;
      var result = request.call(game);
      if (result && result.catch) result.catch(function (error) { console.warn('fullscreen: ' + error); });
    }
    canvas.focus({ preventScroll: true });
  });
  // Enter or Space on the button, once it has the focus, is the button's.
  ['keydown', 'keyup'].forEach(function (type) {
    fullscreenButton.addEventListener(type, function (event) {
      if (event.key === 'Enter' || event.key === ' ') event.stopPropagation();
    });
  });
}
['fullscreenchange', 'webkitfullscreenchange'].forEach(function (type) {
  document.addEventListener(type, function () {
    fullscreenButton.setAttribute('aria-pressed', String(!!fullscreenElement()));
    canvas.focus({ preventScroll: true });
    layout();
  });
});
window.addEventListener('keydown', function (event) {
  if (event.key === 'Escape' && event.isTrusted && fullscreenElement()) {
    event.stopImmediatePropagation();
    event.preventDefault();
    leaveFullscreen();
  }
}, true);
// The button shows while the pointer moves and for 3 s after.
function showFullscreenButton() {
  pointerMoved = true;
  fullscreenButton.classList.remove('resting');
  clearTimeout(restTimer);
  restTimer = setTimeout(function () {
    pointerMoved = false;
    fullscreenButton.classList.toggle('resting', coveringCorner);
  }, 3000);
}
game.addEventListener('pointermove', showFullscreenButton);
game.addEventListener('pointerdown', showFullscreenButton);
showFullscreenButton();

// --- The program ------------------------------------------------------------
// Keys go to the game: the canvas takes the focus when the page loads and
// whenever it is clicked.
window.addEventListener('load', function () { canvas.focus(); });
canvas.addEventListener('mousedown', function () { canvas.focus(); });
// The browser's own menu would cover the game.
canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
function end(text, how) {
  ended = true;
  statusLine.textContent = text;
  document.body.dataset.ended = how;
  releases.forEach(function (release) { release(); });
  fullscreenButton.hidden = true;
  Array.prototype.forEach.call(document.querySelectorAll('.keys button'), function (button) {
    button.disabled = true;
  });
  leaveFullscreen();
}
updateTouchKeys();
var Module = {
  canvas: canvas,
  // The name the program's messages go by, as on the desktop.
  thisProgram: 'titlescreen',
  print: function (text) { console.log(text); },
  printErr: function (text) { console.error(text); },
  onExit: function (code) {
    end(code === 0 ? 'The game has ended.' : 'The game has ended (' + code + ').', String(code));
  },
  onAbort: function (what) {
    end('The game has stopped: ' + what, 'abort');
  }
};
