// The settings sheet: one scrolling column of everything set or told about this installation and
// the open library, in a modal sheet over the library view. It holds no data of its own; the
// actions that leave the sheet go back to its host, which closes the sheet before it acts.

import { useState } from 'react';

import { CostsSection } from '../journal/CostsSection';
import { GoalsSection } from '../journal/GoalsSection';
import { LinkedFoldersSection } from '../linkedFolders/LinkedFoldersSection';
import { CameraShareSection } from '../printers/CameraShareSection';
import type { LinkedFolders } from '../linkedFolders/useLinkedFolders';
import { ANOTHER_COMPUTER, EDITION_NAME, MAC_BACKUP_FIRST_SENTENCE } from '../platform/edition';
import { APP_VERSION } from '../platform/version';
import type { ItemView } from '../records/itemView';
import type { LinkView } from '../records/links';
import { SpoolmanSection } from '../printers/SpoolmanSection';
import { useEscapeToClose } from '../ui/escapeToClose';
import type { ReportFacts } from '../ui/help';
import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';
import { SETTINGS_BUTTON, SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';
import { AppearanceSection } from './AppearanceSection';
import { HelpSection } from './HelpSection';
import { NoticesViewer, OcctNoticeViewer } from './NoticesViewer';
import { NotificationPrefsSection } from './NotificationPrefsSection';
import { OtherDevicesList } from './OtherDevicesList';
import { UpdatesSection } from './UpdatesSection';

export interface SettingsSheetProps {
  /** The open library's place: its folder on this computer, or the browser tab's label. */
  folderLabel: string;
  isDesktop: boolean;
  readOnlyReason: string | null;
  /** The library's linked and watched folders, oldest first, and their controller. */
  links: readonly LinkView[];
  linksState: LinkedFolders;
  /** The models that are not deleted. */
  live: readonly ItemView[];
  onChangeFolder: () => void;
  /** The Mac, iPhone and iPad section is drawn only when the host gives all three. */
  onOpenBackup?: () => void;
  onMakeBackup?: () => void;
  onOpenShare?: () => void;
  /** The library's figures for the diagnostics report, read when the report is made. */
  reportFacts: () => ReportFacts;
  onClose: () => void;
}

function LibrarySection({ folderLabel, isDesktop, readOnlyReason, onChangeFolder }: Pick<SettingsSheetProps, 'folderLabel' | 'isDesktop' | 'readOnlyReason' | 'onChangeFolder'>) {
  return (
    <SettingsSection heading="Library">
      <p data-testid="settings-folder" className="select-text break-all rounded-lg border border-line bg-card px-3 py-2 font-mono text-xs text-fg">
        {folderLabel}
      </p>
      <p className={SETTINGS_TEXT}>
        This is Corvantile’s own folder: copies of models you add, and everything you note about any model. Keep it inside Dropbox or OneDrive and{' '}
        {ANOTHER_COMPUTER} running Corvantile can open the same library. The iPhone, iPad and Mac apps cannot open this folder yet.
      </p>
      {readOnlyReason !== null && <p className="text-sm text-bad">{readOnlyReason}</p>}
      <OtherDevicesList />
      {isDesktop && (
        <button type="button" className={SETTINGS_BUTTON} onClick={onChangeFolder}>
          Change folder…
        </button>
      )}
    </SettingsSection>
  );
}

function BackupSection({ readOnly, onOpenBackup, onMakeBackup, onOpenShare }: { readOnly: boolean; onOpenBackup: () => void; onMakeBackup: () => void; onOpenShare: () => void }) {
  return (
    <SettingsSection heading="From the Mac, iPhone or iPad" testId="backup">
      <p className={SETTINGS_TEXT}>
        {MAC_BACKUP_FIRST_SENTENCE} Opening it here copies its models, their details and G-code, the print journal, collections, saved searches and
        spools into this library. It is a one-time copy: later changes on either side do not reach the other. Opening the same backup again adds
        only what is missing.
      </p>
      <button type="button" className={SETTINGS_BUTTON} disabled={readOnly} onClick={onOpenBackup}>
        Open a Backup…
      </button>
      <p className={SETTINGS_TEXT}>
        Going the other way: Make a Backup for the Mac writes a .cvbackup file with every model, its prints, spools, presets, collections, smart
        collections and assemblies. On the Mac, open it with Corvantile or choose Import Models (⌘O). Printers are left out; their keys stay on this
        PC.
      </p>
      <button type="button" className={SETTINGS_BUTTON} onClick={onMakeBackup}>
        Make a Backup for the Mac…
      </button>
      <p className={SETTINGS_TEXT}>
        One model, one collection or one print preset can travel on its own, as a .cvpack, .cvcollection or .cvpreset file: use Share as a File on a
        model’s page, Share on a collection, or Share beside a preset. Opening one here adds what it carries; a model already in your library is kept
        as it is.
      </p>
      <button type="button" className={SETTINGS_BUTTON} disabled={readOnly} onClick={onOpenShare}>
        Open a Shared File…
      </button>
    </SettingsSection>
  );
}

function AboutSection({ onNotices, onOcctNotice }: { onNotices: () => void; onOcctNotice: () => void }) {
  return (
    <SettingsSection heading="About">
      <p className="text-sm text-fg">
        {EDITION_NAME}, version {APP_VERSION}
      </p>
      <p className={SETTINGS_TEXT}>An early build.</p>
      <UpdatesSection />
      <button type="button" className={SETTINGS_BUTTON} onClick={onNotices}>
        Open-Source Notices…
      </button>
      <p data-testid="occt-notice-line" className={SETTINGS_TEXT}>
        Corvantile uses Open CASCADE Technology to show STEP files. It is free software under the GNU LGPL 2.1 with the Open CASCADE Exception,
        installed as separate files you may replace.
      </p>
      <button type="button" className={SETTINGS_BUTTON} onClick={onOcctNotice}>
        Open CASCADE Notice…
      </button>
    </SettingsSection>
  );
}

export function SettingsSheet(props: SettingsSheetProps) {
  const { readOnlyReason, links, linksState, live, onOpenBackup, onMakeBackup, onOpenShare, reportFacts, onClose } = props;
  const readOnly = readOnlyReason !== null;
  const [noticesOpen, setNoticesOpen] = useState(false);
  const [occtOpen, setOcctOpen] = useState(false);
  // Escape closes only the innermost thing open; the listener is on the window while the sheet is.
  useEscapeToClose(() => {
    if (noticesOpen) setNoticesOpen(false);
    else if (occtOpen) setOcctOpen(false);
    else onClose();
  });

  const sections = [
    <LibrarySection key="library" {...props} />,
    <LinkedFoldersSection key="linked" links={links} folders={linksState} live={live} readOnly={readOnly} />,
    onOpenBackup && onMakeBackup && onOpenShare && (
      <BackupSection key="backup" readOnly={readOnly} onOpenBackup={onOpenBackup} onMakeBackup={onMakeBackup} onOpenShare={onOpenShare} />
    ),
    <AppearanceSection key="appearance" />,
    <CostsSection key="costs" readOnly={readOnly} />,
    <GoalsSection key="goals" readOnly={readOnly} />,
    <NotificationPrefsSection key="notifications" />,
    <SpoolmanSection key="spoolman" readOnly={readOnly} />,
    props.isDesktop && <CameraShareSection key="camera-share" />,
    <HelpSection key="help" reportFacts={reportFacts} />,
    <AboutSection key="about" onNotices={() => setNoticesOpen(true)} onOcctNotice={() => setOcctOpen(true)} />,
  ].filter((section) => section !== undefined && section !== false);

  return (
    <>
      <ModalDialog label="Settings" testId="settings" className="flex max-h-full w-full max-w-lg flex-col" backdrop="z-50 bg-black/70" onClose={onClose}>
        <header className="flex items-center justify-between gap-4 border-b border-line px-6 py-4">
          <h2 className="text-lg font-bold text-fg">Settings</h2>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1 text-fg-muted hover:bg-card-hover hover:text-fg">
            <CloseIcon />
          </button>
        </header>
        {/* The focus starts on the column itself, so the sheet opens at its top. */}
        <div data-initial-focus tabIndex={-1} className="min-h-0 flex-1 divide-y divide-line overflow-y-auto px-6 outline-none">
          {sections.map((section) => (
            <div key={section.key} className="py-5">
              {section}
            </div>
          ))}
        </div>
      </ModalDialog>
      {noticesOpen && <NoticesViewer onClose={() => setNoticesOpen(false)} />}
      {occtOpen && <OcctNoticeViewer onClose={() => setOcctOpen(false)} />}
    </>
  );
}
