// The page's contract with the app shell, both ways: the one function that posts messages to the
// app with every message type the page posts, and the globals the app calls (window.tavlen,
// window.tavlenTL, window.tavlenSetVersion).
//
// The app installs its transport before the page's scripts run: window.tavlenPost, a function
// taking the message object, defined by a top-frame user script at document start; a web view
// with a "tavlen" script-message handler serves the same way. Whether the page runs inside the
// app is decided once, when this module is first evaluated, and never changes afterwards.

function findTransport() {
  if (typeof window.tavlenPost === 'function') return window.tavlenPost;
  const handler = window.webkit?.messageHandlers?.tavlen;
  return handler ? (m) => handler.postMessage(m) : null;
}

const send = findTransport();

export const inApp = send !== null;

// Every message type the page posts, with the members each one carries.
export const messages = Object.freeze({
  theme: 'theme', // theme: "light", "dark" or "sepia"
  dirty: 'dirty', // dirty: whether any open document has unsaved edits
  version: 'version', // asks the app to call window.tavlenSetVersion
  checkUpdate: 'checkUpdate',
  autoUpdate: 'autoUpdate', // on: whether the app checks for updates by itself
  installUpdate: 'installUpdate',
});

// Posts a message of one of the types above; answers whether it reached the app.
export function postToApp(type, members = {}) {
  if (!send) return false;
  try {
    send({ type, ...members });
    return true;
  } catch {
    return false;
  }
}

// The functions the app calls under window.tavlen: its menu commands, closeTab (true when a
// tab is being closed), save (awaited; false when saving failed), current (the shown
// document's path) and reloadFonts (a font file name).
const apiFunctions = [
  'find',
  'searchAll',
  'findNext',
  'findPrev',
  'files',
  'toc',
  'prev',
  'next',
  'theme',
  'width',
  'settings',
  'side',
  'back',
  'fs',
  'reload',
  'newFile',
  'edit',
  'save',
  'closeTab',
  'current',
  'reloadFonts',
];

// The room the app's window buttons take in the top-left corner, in pixels.
function setButtonRoom(y, x) {
  const d = document.documentElement.style;
  d.setProperty('--tl-y', `${Math.max(0, Number(y) || 0)}px`);
  d.setProperty('--tl-x', `${Math.max(0, Number(x) || 0)}px`);
  document.documentElement.classList.add('has-tl');
}

// Publishes the globals the app calls. commands holds every function of window.tavlen;
// onVersion receives the object ({version, auto, state}) the app passes to tavlenSetVersion.
export function publish(commands, { onVersion }) {
  const missing = apiFunctions.filter((name) => typeof commands[name] !== 'function');
  if (missing.length) throw new Error(`window.tavlen lacks ${missing.join(', ')}`);
  window.tavlen = Object.fromEntries(apiFunctions.map((name) => [name, commands[name]]));
  window.tavlenTL = setButtonRoom;
  window.tavlenSetVersion = onVersion;
}
