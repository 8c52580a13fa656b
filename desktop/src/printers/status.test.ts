import { describe, expect, it } from 'vitest';

import { PrinterError } from '../platform/printerError';
import { printerAction, printerStatus, statusText } from './status';
import { printingAnswers, recordedBambu, recordedPrinter, type Recorded } from './testing/recordedPrinter';

const printerOf = (apiType: string) => ({ id: 'pr-1', url: 'http://192.168.1.30', apiType });

/** The recorded answers of a type with some of them replaced. */
function answersOf(apiType: keyof typeof printingAnswers, changes: Record<string, Recorded> = {}) {
  return recordedPrinter({ ...printingAnswers[apiType], ...changes });
}

const octoJob = (state: string, extra: object = {}) => ({ json: { ...printingAnswers.octoprint['GET /api/job'].json, state, ...extra } });
/** A PrusaLink status; a printer without a print tells no job. */
const prusaStatus = (state: string) => {
  const { job, ...rest } = printingAnswers.prusalink['GET /api/v1/status'].json;
  return { json: { ...rest, printer: { state }, ...(state === 'PRINTING' || state === 'PAUSED' ? { job } : {}) } };
};
const moonQuery = (state: string, message = '') => ({
  json: { result: { status: { print_stats: { filename: 'cube.gcode', state, message }, virtual_sdcard: { progress: 0.4231 } } } },
});
const MOON = 'GET /printer/objects/query?print_stats&virtual_sdcard';

describe('a printer status', () => {
  it.each(['octoprint', 'prusalink', 'moonraker'] as const)('reads a print of cube.gcode at 42 percent from %s', async (apiType) => {
    const printer = answersOf(apiType);
    const status = await printerStatus(printer.transport, printerOf(apiType));
    expect(status).toMatchObject({ state: 'printing', file: 'cube.gcode' });
    expect(Math.round(status.progress!)).toBe(42);
    expect(statusText(status)).toBe('Printing cube.gcode · 42%');
    expect(printer.requests.every(({ request }) => request.method === 'GET' && request.timeoutMs === 5000)).toBe(true);
  });

  it.each<[string, keyof typeof printingAnswers, Record<string, Recorded>, string]>([
    ['OctoPrint paused', 'octoprint', { 'GET /api/job': octoJob('Paused') }, 'Paused · cube.gcode · 42%'],
    ['OctoPrint pausing', 'octoprint', { 'GET /api/job': octoJob('Pausing') }, 'Paused · cube.gcode · 42%'],
    ['OctoPrint printing from SD', 'octoprint', { 'GET /api/job': octoJob('Printing from SD') }, 'Printing cube.gcode · 42%'],
    ['OctoPrint ready', 'octoprint', { 'GET /api/job': octoJob('Operational') }, 'Ready'],
    ['OctoPrint in error', 'octoprint', { 'GET /api/job': octoJob('Error', { error: 'Thermal runaway' }) }, 'Error: Thermal runaway'],
    ['OctoPrint offline after an error', 'octoprint', { 'GET /api/job': octoJob('Offline after error') }, 'Error: Offline after error'],
    ['OctoPrint with no file', 'octoprint', { 'GET /api/job': { json: { job: { file: { name: null } }, progress: { completion: null }, state: 'Printing' } } }, 'Printing a file'],
    ['PrusaLink paused', 'prusalink', { 'GET /api/v1/status': prusaStatus('PAUSED') }, 'Paused · cube.gcode · 42%'],
    ['PrusaLink finished', 'prusalink', { 'GET /api/v1/status': prusaStatus('FINISHED') }, 'Ready'],
    ['PrusaLink idle, no job', 'prusalink', { 'GET /api/v1/status': prusaStatus('IDLE'), 'GET /api/v1/job': { status: 204 } }, 'Ready'],
    ['PrusaLink asking attention', 'prusalink', { 'GET /api/v1/status': prusaStatus('ATTENTION') }, 'Error: Attention'],
    ['Moonraker paused', 'moonraker', { [MOON]: moonQuery('paused') }, 'Paused · cube.gcode · 42%'],
    ['Moonraker complete', 'moonraker', { [MOON]: moonQuery('complete') }, 'Ready'],
    ['Moonraker cancelled', 'moonraker', { [MOON]: moonQuery('cancelled') }, 'Ready'],
    ['Moonraker in error', 'moonraker', { [MOON]: moonQuery('error', 'Heater extruder not heating at expected rate') }, 'Error: Heater extruder not heating at expected rate'],
  ])('reads %s', async (_, apiType, changes, line) => {
    expect(statusText(await printerStatus(answersOf(apiType, changes).transport, printerOf(apiType)))).toBe(line);
  });

  it('keeps the state text a watch compares: the printer\'s own word', async () => {
    expect((await printerStatus(answersOf('prusalink', { 'GET /api/v1/status': prusaStatus('STOPPED') }).transport, printerOf('prusalink'))).stateText).toBe('Stopped');
    expect((await printerStatus(answersOf('moonraker', { [MOON]: moonQuery('complete') }).transport, printerOf('moonraker'))).stateText).toBe('complete');
  });

  it.each<[string, Recorded, string]>([
    ['a transport failure', new PrinterError('timeout', 'The printer did not answer within 5 seconds.'), 'Not reachable: The printer did not answer within 5 seconds.'],
    ['a refused key', { status: 403, text: 'Invalid API key' }, 'Error: The printer did not take the API key. Save its key again.'],
    ['an unauthorised answer', { status: 401, text: 'Unauthorized' }, 'Error: The printer did not take the API key. Save its key again.'],
    ['a server error', { status: 500, text: 'boom' }, 'Not reachable: The printer answered with status 500.'],
    ['a redirect', { status: 302, text: '' }, 'Not reachable: The printer answered with status 302.'],
    ['a web page', { text: '<!doctype html><html><body>It works!</body></html>' }, 'Not reachable: This address does not answer as OctoPrint does.'],
    ['JSON cut off', { text: '{"state": "Printing", "job": {' }, 'Not reachable: This address does not answer as OctoPrint does.'],
    ['JSON of something else', { json: [1, 2, 3] }, 'Not reachable: This address does not answer as OctoPrint does.'],
    ['an object without a state', { json: { hello: 'world' } }, 'Not reachable: This address does not answer as OctoPrint does.'],
  ])('tells %s apart', async (_, answer, line) => {
    expect(statusText(await printerStatus(answersOf('octoprint', { 'GET /api/job': answer }).transport, printerOf('octoprint')))).toBe(line);
  });

  it('never asks a type it does not know, nor a printer in LAN mode where no session reaches it', async () => {
    const printer = recordedPrinter();
    for (const apiType of ['repetier', 'bambu']) {
      expect(statusText(await printerStatus(printer.transport, printerOf(apiType)))).toBe('Not reachable: Corvantile cannot reach this kind of printer yet.');
    }
    expect(printer.requests).toEqual([]);
  });
});

/** A report as a printer in LAN mode sends it while it prints: only the members read here matter. */
const lanReport = (print: object) => ({ answer: { print: { gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 37, nozzle_temper: 220, ...print } } });

describe('a printer in LAN mode', () => {
  const lan = { id: 'pr-2', url: 'http://192.168.1.40', apiType: 'bambu', serial: '01S00C123' };

  it.each<[string, ReturnType<typeof lanReport> | { failure: string } | { answer: unknown }, string, string]>([
    ['no report yet', { failure: 'waiting' }, 'connecting', 'Connecting…'],
    ['a print running', lanReport({}), 'printing', 'Printing plate_1 · 37%'],
    ['a print being prepared', lanReport({ gcode_state: 'PREPARE', mc_percent: 0 }), 'printing', 'Printing plate_1 · 0%'],
    ['a print being sliced', lanReport({ gcode_state: 'SLICING' }), 'printing', 'Printing plate_1 · 37%'],
    ['a paused print', lanReport({ gcode_state: 'PAUSE' }), 'paused', 'Paused · plate_1 · 37%'],
    ['a failed print', lanReport({ gcode_state: 'FAILED' }), 'error', 'Error: FAILED'],
    ['a finished print', lanReport({ gcode_state: 'FINISH' }), 'idle', 'Ready'],
    ['an idle printer', lanReport({ gcode_state: 'IDLE', subtask_name: '' }), 'idle', 'Ready'],
    ['a report without its print', { answer: { info: {} } }, 'idle', 'Ready'],
    ['a running print without a name or progress', lanReport({ subtask_name: 7, mc_percent: 'x' }), 'printing', 'Printing a file'],
    ['a lost connection', { failure: 'The connection to the printer was lost: the printer closed the connection.' }, 'unreachable', 'Not reachable: The connection to the printer was lost: the printer closed the connection.'],
  ])('reads %s', async (_, report, state, line) => {
    const status = await printerStatus(recordedBambu(report).transport, lan);
    expect(status.state).toBe(state);
    expect(statusText(status)).toBe(line);
  });

  it('keeps gcode_state as the state text and mc_percent as the progress', async () => {
    expect(await printerStatus(recordedBambu(lanReport({ gcode_state: 'FINISH', mc_percent: 100 })).transport, lan)).toEqual({ state: 'idle', stateText: 'FINISH', file: 'plate_1', progress: 100 });
  });

  it('publishes pause, resume and stop for cancel, to this printer', async () => {
    const printer = recordedBambu(lanReport({}));
    for (const action of ['pause', 'resume', 'cancel'] as const) await printerAction(printer.transport, lan, action);
    expect(printer.commands.map(({ command }) => JSON.stringify(command))).toEqual([
      '{"print":{"sequence_id":"0","command":"pause"}}',
      '{"print":{"sequence_id":"0","command":"resume"}}',
      '{"print":{"sequence_id":"0","command":"stop"}}',
    ]);
    expect(printer.commands.every(({ printer: target }) => target === lan)).toBe(true);
  });
});

describe('the print actions', () => {
  it.each<[keyof typeof printingAnswers, 'pause' | 'resume' | 'cancel', Recorded, string[], unknown]>([
    ['octoprint', 'pause', { status: 204 }, ['POST /api/job'], { command: 'pause', action: 'pause' }],
    ['octoprint', 'resume', { status: 204 }, ['POST /api/job'], { command: 'pause', action: 'resume' }],
    ['octoprint', 'cancel', { status: 204 }, ['POST /api/job'], { command: 'cancel' }],
    ['prusalink', 'pause', { status: 204 }, ['GET /api/v1/status', 'PUT /api/v1/job/7/pause'], undefined],
    ['prusalink', 'resume', { status: 204 }, ['GET /api/v1/status', 'PUT /api/v1/job/7/resume'], undefined],
    ['prusalink', 'cancel', { status: 204 }, ['GET /api/v1/status', 'DELETE /api/v1/job/7'], undefined],
    ['moonraker', 'pause', { json: { result: 'ok' } }, ['POST /printer/print/pause'], undefined],
    ['moonraker', 'cancel', { json: { result: 'ok' } }, ['POST /printer/print/cancel'], undefined],
  ])('%s %s asks as its interface says', async (apiType, action, answer, asked, body) => {
    const [last] = asked.slice(-1);
    const printer = answersOf(apiType, { [last!]: answer });
    await printerAction(printer.transport, printerOf(apiType), action);
    expect(printer.asked()).toEqual(asked);
    const sent = printer.requests.at(-1)!.request;
    expect(sent.timeoutMs).toBe(15000);
    if (body !== undefined) {
      expect(JSON.parse(sent.body as string)).toEqual(body);
      expect(sent.headers).toEqual({ 'Content-Type': 'application/json' });
    }
  });

  it('fails with the sentence of a refusal, a transport failure, or a PrusaLink without a print', async () => {
    const octo = answersOf('octoprint', { 'POST /api/job': { status: 409, text: 'Printer is not operational' } });
    await expect(printerAction(octo.transport, printerOf('octoprint'), 'pause')).rejects.toThrow('The printer answered with status 409.');
    const moon = answersOf('moonraker', { 'POST /printer/print/resume': new PrinterError('refused', 'Nothing at 192.168.1.30:80 took the connection.') });
    await expect(printerAction(moon.transport, printerOf('moonraker'), 'resume')).rejects.toThrow('Nothing at 192.168.1.30:80 took the connection.');
    const prusa = answersOf('prusalink', { 'GET /api/v1/status': prusaStatus('IDLE') });
    await expect(printerAction(prusa.transport, printerOf('prusalink'), 'cancel')).rejects.toThrow('The printer has no print right now.');
    expect(prusa.asked()).toEqual(['GET /api/v1/status']);
  });
});
