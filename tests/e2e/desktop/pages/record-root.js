// Records every text the root element shows from document start, then loads the page's main
// script (named by the query's "main") into this document.
const root = document.getElementById('root');
window.rootTexts = [];
const note = () => {
  const text = root.textContent;
  if (text && text !== window.rootTexts.at(-1)) window.rootTexts.push(text);
};
new MutationObserver(note).observe(root, { childList: true, subtree: true, characterData: true });
await import(`/${new URLSearchParams(location.search).get('main')}`);
