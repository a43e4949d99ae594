// Every HTML that comes from a document passes through DOMPurify before it enters the page:
// scripts, event handlers and javascript: addresses never survive.
import { purify } from '../lazy.js';

export async function sanitizer() {
  const p = await purify();
  return (html) =>
    p.sanitize(html, {
      ADD_ATTR: ['target'],
      FORBID_TAGS: ['style', 'form', 'base', 'meta', 'link'],
      RETURN_DOM_FRAGMENT: true,
    });
}
