// Words of this edition. Values that are stored or exchanged keep the values every edition reads;
// sentences shown to the user name this system's own programs and features.

/** Stored and exchanged: the prefix of device ids made on this computer. */
export const DEVICE_ID_PREFIX = 'win';
/** Stored but only shown: the `by` of what this computer writes, such as activity entries. */
export const WRITTEN_BY = 'Linux';
/** Stored but only shown: the edition named as the writer of backups, and in sentences about what it reads. */
export const EDITION_NAME = 'Corvantile for Linux';

/** Shown to the user. */
export const FILE_MANAGER = 'the file manager';
export const SHOW_IN_FILE_MANAGER = 'Show in File Manager';
export const FILE_MANAGER_NOT_OPENED = 'The file manager could not be opened.';
/** What opening a model in its usual program answers. */
export const OPENING_IN_USUAL_PROGRAM = 'Opening a copy in the program this computer uses for this kind of file.';
/** The title of sharing one model as a file. */
export const SHARE_MODEL_TITLE = "One file with the model, its details and print settings, for someone else's Corvantile on Linux, Windows, a Mac, iPhone or iPad";
export const ANOTHER_COMPUTER = 'another computer';
export const MATCH_SYSTEM_THEME = 'Match the system';
/** How to make a cloud drive keep a folder's files on this computer. */
export const KEEP_FOLDER_OFFLINE = 'set your cloud drive to keep this folder available offline';
/** Shown to the user: a linked file whose contents the cloud drive has not brought to this computer yet. */
export const CLOUD_FILE_TOOLTIP = 'This file is in your cloud drive. Your cloud drive downloads it when you open the model.';
export const CLOUD_FILE_NOTE = 'This file is in your cloud drive and not on this PC yet. Your cloud drive downloads it when the model is opened.';
/** A model's new file was made from a file that another change has replaced since. */
export const MODEL_FILE_CHANGED = "The model's file changed meanwhile. Try again.";
/** A restore of a linked model whose file left its folder, which brings it back itself once the file returns. */
export const LINKED_FILE_LEFT =
  "This model's file left its linked folder, so there is nothing to restore yet. The model comes back by itself once the file is in the folder again.";
/** Who can open a shared collection. */
export const SHARE_COLLECTION_AUDIENCE = 'Anyone with Corvantile on Linux, Windows, a Mac, iPhone or iPad can open it.';
/** The first line of the open-source notices. */
export const NOTICES_TITLE = `${EDITION_NAME}: open-source notices`;
/** The closing note of the notification choices. */
export const NOTIFICATIONS_NOTE = 'Shown as desktop notifications. Remembered on this PC only.';
/** How the Mac edition makes a backup for this one: the first sentence of the settings' Mac section. */
export const MAC_BACKUP_FIRST_SENTENCE =
  'On the Mac, choose File › Make a Backup for Another Computer… (⇧⌘E) in Corvantile, and bring the .cvbackup file to this computer.';
/** What the feedback form says goes with a message. */
export const FEEDBACK_NOTE =
  'Tell the developer what is wrong, confusing or missing. Only what you type here is sent, with one line naming the app version and Linux. Nothing about your library goes with it.';
/** Where this system keeps the user's own files besides the home folder: blanked in the diagnostics report like home paths. */
export const PRIVATE_PATH_PREFIXES = ['/run/media/', '/media/', '/mnt/', '/srv/', '/opt/', '/tmp/'];

/** Printer cameras and this PC's camera share. */
export const CAMERA_TEXT = {
  pictureTooLarge: 'The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.',
  notAStream: "The camera's answer is not a picture or a picture stream.",
  noAnswer: (reason: string) => `The camera did not answer: ${reason}.`,
  addressRefused: 'Type a camera address that begins with http:// or https://, such as http://192.168.1.50/stream.',
  browserCannotReach: 'this browser tab could not reach it',
  answeredStatus: (status: number) => `it answered with status ${status}`,
  shareHeading: 'Use this PC as a camera',
  shareExplanation:
    'Shows this PC\'s camera to your phone or tablet on the same network, for example to watch a print. They open the address below, which holds a key.',
  usualCamera: 'The usual camera',
  cameraNumber: (number: number) => `Camera ${number}`,
  camera: 'Camera',
  startSharing: 'Start Sharing',
  starting: 'Starting…',
  sharing: '● Sharing',
  copy: 'Copy',
  copied: 'Copied',
  keyWarning:
    "The address holds this PC's share key: anyone with it on your network can see the camera, so paste it only into your own devices.",
  stopSharing: 'Stop Sharing',
  newKey: 'New Key…',
  newKeyQuestion: 'Make a new share key? Addresses copied before stop working.',
  makeNewKey: 'Make New Key',
  keepKey: 'Keep the Key',
  notAllowed: 'Corvantile was not allowed to use the camera.',
  noCamera: 'This PC has no camera that Corvantile can use.',
  stopped: 'The camera stopped.',
  livePicture: "This PC's camera",
  shareFailed: 'The camera could not be shared.',
} as const;

/** The printers sheet, the send panel and the printing module's failures. */
export const PRINTER_TEXT = {
  sheetTitle: 'Printers',
  close: 'Close',
  typeLabels: { octoprint: 'OctoPrint', prusalink: 'PrusaLink', moonraker: 'Moonraker (Klipper)', bambu: 'Bambu Lab (LAN mode)' } as Record<string, string>,
  none: 'No printers yet. Add one with its address below.',
  noneReadOnly: 'No printers yet.',
  checking: 'Checking…',
  printing: (file: string, percent: string) => `Printing ${file}${percent}`,
  paused: (file: string, percent: string) => `Paused · ${file}${percent}`,
  percent: (value: number | null) => (value === null ? '' : ` · ${Math.round(value)}%`),
  ready: 'Ready',
  error: (stateText: string) => `Error: ${stateText}`,
  unreachable: (message: string) => `Not reachable: ${message}`,
  someFile: 'a file',
  pause: 'Pause',
  resume: 'Resume',
  cancelPrint: 'Cancel Print…',
  cancelQuestion: (name: string) => `Cancel the print on ${name}?`,
  cancelConfirm: 'Cancel Print',
  keepPrinting: 'Keep Printing',
  keySaved: 'Key saved on this computer.',
  accessCodeSaved: 'Access code saved on this computer.',
  connecting: 'Connecting…',
  keyForOtherAddress: 'The saved key is for another address. Save it again.',
  forgetKey: 'Forget Key',
  edit: 'Edit',
  remove: 'Remove…',
  removeQuestion: (name: string) => `Remove ${name}? Its key on this computer is forgotten too.`,
  removeConfirm: 'Remove',
  keep: 'Keep It',
  save: 'Save',
  cancel: 'Cancel',
  addHeading: 'Add a printer',
  name: 'Name',
  type: 'Type',
  address: 'Address',
  addressPlaceholder: 'Such as http://192.168.1.30',
  key: 'API key (optional)',
  bambuAddressPlaceholder: 'Such as 192.168.1.40',
  serial: 'Serial number',
  accessCode: 'Access code',
  keyPlaceholderSaved: 'Leave empty to keep the saved key',
  add: 'Add Printer',
  adding: 'Adding…',
  nameMissing: 'Type a name for the printer.',
  addressMissing: "Type the printer's address, such as http://192.168.1.30.",
  notSaved: 'The printer could not be saved.',
  actionFailed: (verb: string, name: string, message: string) => `Could not ${verb} the print on ${name}: ${message}`,
  answered: (status: number) => `The printer answered with status ${status}.`,
  keyRefused: 'The printer did not take the API key. Save its key again.',
  notThisType: (type: string) => `This address does not answer as ${type} does.`,
  notPrinting: 'The printer has no print right now.',
  unknownType: 'Corvantile cannot reach this kind of printer yet.',
  sendHeading: 'Send to Printer',
  printer: 'Printer',
  startAfter: 'Start printing when it arrives',
  send: 'Send',
  sending: 'Sending…',
  sent: (file: string, printer: string, started: boolean) => `Sent ${file} to ${printer}${started ? ' and started it' : ''}.`,
  notTaken: (printer: string, message: string) => `${printer} did not take the file: ${message}`,
  sentToStart: (file: string, printer: string) => `Sent ${file} to ${printer}. Start it from the printer's screen.`,
  fileUnreadable: "The model's file could not be read.",
  browserCannotFind: 'Finding printers works in the desktop app, not in a browser tab.',
  find: 'Find Printers',
  looking: 'Looking for printers…',
  noneFound: 'No printers answered on this network. Add one by its address.',
  findFailed: 'Corvantile could not look for printers.',
  addFound: 'Add',
  alreadyAdded: 'Already added',
  browserCannotReach: 'This browser tab could not reach the printer.',
  timedOut: (milliseconds: number) => {
    const tenths = Math.round(milliseconds / 100);
    const seconds = tenths % 10 === 0 ? String(tenths / 10) : (tenths / 10).toFixed(1);
    return `The printer did not answer within ${seconds} ${tenths === 10 ? 'second' : 'seconds'}.`;
  },
  answerTooLarge: "The printer's answer is larger than 8 MB, so Corvantile stopped reading it.",
  pictureTooLarge: 'The camera picture is larger than 16 MB, so Corvantile stopped reading it.',
  notAPicture: 'That is not a camera picture.',
  trayStates: { printing: 'printing', paused: 'paused', idle: 'idle', error: 'error', unreachable: 'not reachable', connecting: 'connecting' },
  cameraAddress: 'Camera address (optional)',
  cameraAddressPlaceholder: 'Such as http://192.168.1.50/stream',
  cameraAddressSaved: 'Camera address saved on this computer.',
  showCamera: 'Show Camera',
  hideCamera: 'Hide Camera',
  cameraOf: (name: string) => `The camera of ${name}`,
  noCamera: 'No camera for this printer. Add its address under Edit.',
  cameraFailed: 'The camera could not be shown.',
} as const;

export const SPOOLMAN_TEXT = {
  notSpoolman: 'That address did not answer like a Spoolman server.',
  bookingRefused: (status: number) => `Spoolman did not take the grams: it answered with status ${status}.`,
} as const;

/** The Log Print dialog of a model's page. */
export const LOG_PRINT_TEXT = {
  open: 'Log Print',
  title: 'Log a print',
  success: 'Success',
  failed: 'Failed',
  rating: 'Rating',
  stars: (rating: number) => `${rating} of 5 stars`,
  failureMode: 'What went wrong',
  noFailureMode: 'Not sure',
  spool: 'Spool',
  noSpool: 'No spool',
  grams: 'Grams used',
  gramsPlaceholder: 'Such as 12.5',
  minutes: 'Minutes',
  minutesPlaceholder: 'Such as 90',
  note: 'Note',
  save: 'Log Print',
  cancel: 'Cancel',
  gramsInvalid: 'Type the grams used, such as 12.5.',
  minutesInvalid: 'Type the print time in minutes, such as 90.',
  notLogged: 'The print could not be logged.',
  logged: 'Logged the print.',
} as const;

/** The Filament sheet and its spool form. */
export const SPOOL_TEXT = {
  title: 'Filament',
  summary: (count: number, kg: string) => `${count} ${count === 1 ? 'spool' : 'spools'} · ${kg} kg left`,
  none: 'No spools yet. Add Spool keeps count of what is left on each.',
  left: (left: string, total: string) => `${left} g left of ${total} g`,
  empty: 'Empty',
  add: 'Add Spool',
  edit: 'Edit',
  markEmpty: 'Mark Empty',
  notEmpty: 'Not Empty',
  guide: 'Filament Guide',
  filterBy: (material: string) => `Show the models of ${material}`,
  addHeading: 'Add a spool',
  editHeading: (name: string) => `Edit ${name}`,
  brand: 'Brand',
  brandPlaceholder: 'Such as Prusament',
  material: 'Material',
  color: 'Color',
  colorName: 'Color name',
  colorNamePlaceholder: 'Such as Galaxy Black',
  total: 'Spool size (g)',
  used: 'Used (g)',
  code: 'Code',
  codePlaceholder: 'The code on the spool’s label',
  notes: 'Notes',
  save: 'Save',
  cancel: 'Cancel',
  notSaved: 'The spool could not be saved.',
  scan: 'Scan',
  scanLabel: 'Scan the code on the spool with the camera',
  stopScan: 'Stop',
  cameraFailed: 'The camera could not be started.',
} as const;

/** Stats & Journal, the poster, the printed report and the CSV table. */
export const STATS_TEXT = {
  title: 'Stats & Journal',
  activity: 'Activity',
  poster: 'Library Poster…',
  close: 'Close',
  prints: 'Prints',
  succeeded: 'Succeeded',
  filament: 'Filament',
  thisWeek: 'This week',
  thisMonth: 'This month',
  journal: 'Journal',
  achievements: 'Achievements',
  notYet: 'Not yet',
  noPrints: 'No prints logged yet. Open a model and choose Log Print.',
  showing: (shown: number, total: number) => `Showing ${shown} of ${total}.`,
  showMore: 'Show More',
  success: '✓ Success',
  failed: '✗ Failed',
  achievementUnlocked: 'Achievement unlocked',
  savePicture: 'Save Picture…',
  posterTitle: 'Library Poster',
  posterName: 'corvantile-poster',
  saved: (name: string) => `Saved ${name}.`,
  pictureNotSaved: 'The picture could not be saved.',
  reportTitle: 'Library report',
  reportColumns: ['Name', 'Category', 'Material', 'Size', 'Prints'],
  csvColumns: [
    'Name',
    'Category',
    'Material',
    'Tags',
    'Folders',
    'File',
    'Size (bytes)',
    'Imported',
    'Prints',
    'Succeeded',
    'Failed',
    'Last printed',
    'Average rating',
    'Filament (g)',
    'Print settings',
  ],
};
