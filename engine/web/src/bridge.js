// The page's side of the app bridge: the one function that posts messages to the app, and the
// test for whether the page runs inside it. An app may install its own transport as
// window.tavlenPost before the page loads; otherwise the web view's "tavlen" handler is used.

function transport() {
  if (typeof window.tavlenPost === 'function') return window.tavlenPost;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavlen;
  return handler ? (m) => handler.postMessage(m) : null;
}

export const inApp = () => transport() !== null;

export function postToApp(message) {
  const send = transport();
  if (!send) return false;
  try {
    send(message);
    return true;
  } catch {
    return false;
  }
}
