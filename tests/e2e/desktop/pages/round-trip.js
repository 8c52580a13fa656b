// Calls a command as soon as the document loads and tells the program's output the answer, so a
// test sees each load's round trip without a WebDriver session.
const answer = await window.__CORVANTILE_INTERNALS__.invoke('updates_enabled');
console.log(`round trip ${JSON.stringify(answer)}`);
