/*
 * Shows GTK's native file choosers and turns the user's answer into filesystem paths. Each picking
 * method hands its whole dialog to run_on_main, so the caller blocks until the user has answered
 * while the dialog runs on the loop's thread. There the chooser is built, set up from the request,
 * run and read out. A window that is gone, a cancel and a choice without a local path all come
 * back as an empty result.
 */
#include "shell/gtk/dialogs.h"

#include <cctype>

#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {
namespace {

using Paths = std::vector<std::filesystem::path>;

struct DialogDeleter {
  void operator()(GtkFileChooserNative* dialog) const { g_object_unref(dialog); }
};
using NativeDialog = std::unique_ptr<GtkFileChooserNative, DialogDeleter>;

NativeDialog make_dialog(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                         const char* accept) {
  return NativeDialog(gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel"));
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Each list item carries its own reference, which ObjectPtr drops; g_slist_free then frees just
// the links. A file without a local path yields null and is left out, so the result can be empty
// even after the user accepted.
Paths chosen_files(GtkFileChooser* chooser) {
  Paths paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    ObjectPtr<GFile> file(G_FILE(item->data));
    GString path(g_file_get_path(file.get()));
    if (path) paths.emplace_back(path.get());
  }
  g_slist_free(files);
  return paths;
}

// Runs a dialog; closing its parent window cancels it, so that a closed window ends the program.
gint run_dialog(GtkWindow* parent, GtkFileChooserNative* chooser) {
  // Swapped, so that the hide call gets the chooser and not the window. The connection ends with
  // the chooser, so a later destroy can't reach a freed dialog.
  g_signal_connect_object(parent, "destroy", G_CALLBACK(gtk_native_dialog_hide), chooser, G_CONNECT_SWAPPED);
  return gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
}

bool ends_with_any_case(const std::string& name, const std::string& suffix) {
  // Also keeps the subtraction below from wrapping around. For "part.STL" and ".stl" the
  // comparison starts at index 8 - 4 = 4, the dot.
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

bool confirm_replace(GtkWindow* parent, const std::filesystem::path& path) {
  GtkWidget* question = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "A file named \"%s\" already exists. Replace it?",
                                               path.filename().c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                         nullptr);
  // Held while it runs: closing the window destroys it with its parent.
  ObjectPtr<GtkWidget> kept(GTK_WIDGET(g_object_ref(question)));
  // Escape or a vanished window gives another response and so counts as a no.
  bool replace = gtk_dialog_run(GTK_DIALOG(question)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(question);
  return replace;
}

}  // namespace

std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Characters without case stay bare: "3mf" becomes "*.3[mM][fF]".
    if (lower == upper) pattern += c;
    else pattern += std::string("[") + lower + upper + "]";
  }
  return pattern;
}

GtkDialogs::GtkDialogs(GtkWindow* parent) : parent_(parent) {
  // GObject sets parent_ to null when the window is disposed, which the checks in the dialog
  // methods rely on.
  g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

GtkDialogs::~GtkDialogs() {
  // Without this GObject would later write null into a destroyed object; once parent_ is null
  // there is nothing left to unregister.
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

// Once the window is gone every dialog answers "cancelled".
Paths GtkDialogs::pick_files(const OpenDialog& dialog) {
  return run_on_main<Paths>([&] {
    // Checked on the loop's thread and not before queueing, as the window may go while the work
    // waits.
    if (!parent_) return Paths{};
    auto chooser = make_dialog(parent_, dialog.title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), dialog.multiple);
    add_filters(GTK_FILE_CHOOSER(chooser.get()), dialog.filters);
    if (run_dialog(parent_, chooser.get()) != GTK_RESPONSE_ACCEPT) return Paths{};
    return chosen_files(GTK_FILE_CHOOSER(chooser.get()));
  });
}

std::optional<std::filesystem::path> GtkDialogs::pick_folder(const FolderDialog& dialog) {
  return run_on_main<std::optional<std::filesystem::path>>([&]() -> std::optional<std::filesystem::path> {
    if (!parent_) return std::nullopt;
    auto chooser = make_dialog(parent_, dialog.title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
    if (run_dialog(parent_, chooser.get()) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    Paths chosen = chosen_files(GTK_FILE_CHOOSER(chooser.get()));
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
  });
}

// With one filter, a typed name without its extension gets it, and the overwrite question is asked
// for the completed name.
std::optional<std::filesystem::path> GtkDialogs::save_file(const SaveDialog& dialog) {
  return run_on_main<std::optional<std::filesystem::path>>([&]() -> std::optional<std::filesystem::path> {
    if (!parent_) return std::nullopt;
    auto chooser = make_dialog(parent_, dialog.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    auto* files = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_current_name(files, dialog.suggested_name.c_str());
    add_filters(files, dialog.filters);
    bool one_extension = dialog.filters.size() == 1 && dialog.filters.front().extensions.size() == 1;
    // GTK would ask about the name as typed, "part", though "part.stl" is what gets returned. Its
    // question is therefore off whenever the suffix may be added below.
    gtk_file_chooser_set_do_overwrite_confirmation(files, !one_extension);
    if (run_dialog(parent_, chooser.get()) != GTK_RESPONSE_ACCEPT) return std::nullopt;
    Paths chosen = chosen_files(files);
    if (chosen.empty()) return std::nullopt;
    std::filesystem::path path = chosen.front();
    if (one_extension) {
      std::string suffix = "." + dialog.filters.front().extensions.front();
      // "part" becomes "part.stl" and "part.v2" becomes "part.v2.stl", while "part.STL" stays. The
      // += appends text without a path separator.
      if (!ends_with_any_case(path.filename().string(), suffix)) path += suffix;
      std::error_code error;
      // A declined replacement ends the save as cancelled; the chooser isn't shown again.
      if (std::filesystem::exists(path, error) && !confirm_replace(parent_, path)) return std::nullopt;
    }
    return path;
  });
}

}  // namespace shell::gtk
