// Words of this edition. Values that are stored or exchanged keep the values every edition reads
// (the device-id prefix, the app words written into records); sentences shown to the user name
// this system's own programs and features.
#pragma once

#include <string>
#include <string_view>

namespace edition {

// Stored and exchanged values.
inline constexpr std::string_view device_id_prefix = "win";
// The operating system as the program reports it about itself.
inline constexpr std::string_view operating_system = "Linux";
// The processor architecture the program was built for.
#if defined(__x86_64__)
inline constexpr std::string_view architecture = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view architecture = "aarch64";
#else
inline constexpr std::string_view architecture = "unknown";
#endif
// The update feed's name for this system's packages: "linux-x86_64".
inline std::string update_platform() { return "linux-" + std::string(architecture); }

// Words shown to the user.
inline constexpr std::string_view file_manager = "the file manager";
inline constexpr std::string_view this_computer = "This PC";

// The answer when a folder the user chose (the library or a linked folder) has a path that is not
// valid UTF-8: stored as text it would never be found again.
inline constexpr char folder_name_not_text[] =
    "The folder's name is not valid text, so Corvantile could not find it again. Rename the folder, then choose it again.";

// The answer when a path below the library root meets a symbolic link, which is never followed
// there; `path` is the link's full path.
inline std::string link_inside_library(std::string_view path) {
  return "Corvantile does not follow links inside its library folder: " + std::string(path) + ".";
}

// The answer of a call that failed in a way no sentence of its own covers; the failure's own text
// goes to the log only.
inline constexpr char something_went_wrong[] = "Something went wrong. Try again.";
// The answer of work cut short because the program is closing.
inline constexpr char closing[] = "Corvantile is closing.";

// How a program's end reads inside a sentence: "exit code: 1", or "signal: 11" when a signal
// ended it.
inline std::string exit_status(unsigned exit_code, int signal) {
  return signal != 0 ? "signal: " + std::to_string(signal)
                     : "exit code: " + std::to_string(exit_code);
}

// Why this build cannot update itself or send feedback: its settings (CMake variables) lack them.
inline constexpr char no_update_address[] = "This build has no update address.";
inline constexpr char update_address_not_https[] = "This build's update address is not an https address.";
inline constexpr char update_key_not_minisign[] = "This build's update key is not a minisign public key.";
inline constexpr char no_feedback_address[] = "This build has no feedback address.";

// The answer when the archive tool fails on a 7z or RAR pack; `kind` is "7z" or "RAR".
inline std::string archive_tool_cannot_open(std::string_view kind) {
  return "This computer's archive tool (bsdtar) cannot open this " + std::string(kind) +
         " file. Unpack it by hand and drop the folder on the window instead.";
}

// This computer's keyring, where printer keys, camera addresses and the camera-share key are kept.
inline constexpr char keyring_too_slow[] =
    "This computer's keyring did not answer within 5 seconds. Unlock it and try again.";
inline std::string keyring_failed(std::string_view reason) {
  if (reason.ends_with('.')) reason.remove_suffix(1);
  return "Corvantile could not use this computer's keyring: " + std::string(reason) + ".";
}

// Printers on the user's network.
inline constexpr char printer_address_refused[] =
    "That is not a printer address Corvantile can use. Type one such as http://192.168.1.30.";
inline constexpr char printer_method_refused[] = "That is not a request method Corvantile sends to a printer.";
inline constexpr char printer_header_refused[] = "The request holds a header that Corvantile does not send to a printer.";
inline constexpr char printer_path_refused[] = "That is not a path Corvantile asks a printer for.";
inline std::string printer_request_not_listed(std::string_view method, std::string_view path) {
  return "Corvantile does not send " + std::string(method) + " " + std::string(path) + " to this printer.";
}
// Find Printers, when this computer's interfaces cannot be listed; the system's words follow.
inline constexpr char network_interfaces_unreadable[] = "The network interfaces could not be read: ";
inline constexpr char printer_key_refused[] =
    "A printer's key cannot hold line breaks or other control characters. Copy it again from the printer.";
inline constexpr char printer_key_unusable[] =
    "The key saved for this printer holds characters a request cannot carry. Save it again under Printers.";
inline constexpr char printer_answer_too_large[] =
    "The printer's answer is larger than 8 MB, so Corvantile stopped reading it.";
inline constexpr char camera_picture_too_large[] =
    "The camera picture is larger than 16 MB, so Corvantile stopped reading it.";
inline constexpr char not_a_camera_picture[] = "That is not a camera picture.";

// Printer cameras.
inline constexpr char camera_picture_over_cap[] =
    "The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.";
inline constexpr char camera_answer_not_pictures[] = "The camera's answer is not a picture or a picture stream.";
inline std::string camera_no_answer(std::string_view reason) {
  return "The camera did not answer: " + std::string(reason) + ".";
}
inline std::string camera_answered_status(long status) { return "it answered with status " + std::to_string(status); }
inline constexpr char camera_stalled[] = "it sent nothing for 10 seconds";
inline constexpr char camera_name_not_found[] = "its address was not found on the network";
inline constexpr char camera_refused[] = "nothing at its address took the connection";
inline std::string camera_certificate_changed(std::string_view place) {
  return "The camera at " + std::string(place) +
         " showed a different certificate than before, so Corvantile sent it nothing. If it was reset or replaced, "
         "save its address again under Printers.";
}
inline constexpr char camera_address_refused[] =
    "Type a camera address that begins with http:// or https://, such as http://192.168.1.50/stream.";

// This PC's camera share.
inline constexpr char share_no_address[] = "This PC has no network address that other devices can reach.";
inline constexpr char share_ports_in_use[] = "Ports 47800 to 47809 are all in use, so the camera cannot be shared.";
inline std::string share_cannot_listen(std::string_view address) {
  return "The camera share could not listen on " + std::string(address) + ". Check this PC's network connection.";
}
inline constexpr char share_picture_too_large[] = "That picture is too large to share.";
inline constexpr char share_not_running[] = "The camera is not being shared.";
inline constexpr char share_no_random[] = "This PC could not make a share key. Try again.";
inline constexpr char expected_file_bytes[] = "expected the file's bytes";

// The save dialogs of the library's CSV table and of its pictures.
inline constexpr std::string_view save_csv_title = "Save the CSV file";
inline constexpr std::string_view save_picture_title = "Save the picture";
inline std::string printer_certificate_changed(std::string_view host, unsigned port) {
  return "The printer at " + std::string(host) + ":" + std::to_string(port) +
         " showed a different certificate than before, so Corvantile sent it nothing. If it was reset or replaced, "
         "save its key again under Printers.";
}
// `milliseconds` as the seconds a reader takes in: "0.3 seconds", "1 second", "120 seconds".
inline std::string printer_timed_out(unsigned long long milliseconds) {
  unsigned long long tenths = (milliseconds + 50) / 100;
  std::string seconds = std::to_string(tenths / 10);
  if (tenths % 10 != 0) seconds += "." + std::to_string(tenths % 10);
  return "The printer did not answer within " + seconds + (tenths == 10 ? " second." : " seconds.");
}
inline std::string printer_refused(std::string_view place) {
  return "Nothing at " + std::string(place) +
         " took the connection. Check that the printer is on and that its address and port are right.";
}
inline std::string printer_not_found(std::string_view host) {
  return "Corvantile could not find " + std::string(host) + " on the network. Check the printer's address.";
}
inline std::string printer_unreachable(std::string_view reason) {
  return "Corvantile could not talk to the printer: " + std::string(reason) + ". Check that it is on and try again.";
}
inline std::string pins_unreadable(std::string_view reason) {
  return "Corvantile could not read the printer certificates it keeps (" + std::string(reason) +
         "). Save the printer's key again under Printers.";
}
inline std::string pins_unwritable(std::string_view reason) {
  return "Corvantile could not keep the printer's certificate (" + std::string(reason) + "). Try again.";
}

// Printers in LAN mode, reached by their own message protocol and file transfer.
inline std::string bambu_lost(std::string_view reason) {
  return "The connection to the printer was lost: " + std::string(reason) + ".";
}
inline std::string bambu_unreachable(std::string_view host, std::string_view reason) {
  return "The printer at " + std::string(host) + " could not be reached: " + std::string(reason) + ".";
}
inline const std::string bambu_malformed = bambu_lost("it sent a malformed message");
inline constexpr char bambu_message_too_large[] =
    "The printer sent a message larger than 1 MB, so Corvantile closed the connection.";
inline constexpr char bambu_serial_refused[] = "This printer's serial number cannot be used.";
inline constexpr char bambu_no_access_code[] = "No access code is saved for this printer. Add it under Printers.";
inline constexpr char bambu_code_refused[] =
    "The printer did not accept the access code. Check it on the printer's screen and save it again.";
inline std::string bambu_connection_refused(unsigned code) {
  return "The printer refused the connection (code " + std::to_string(code) + ").";
}
inline constexpr char bambu_command_refused[] = "A printer command must be a JSON object.";
inline constexpr char bambu_file_unnamed[] = "The file has no name to store it under on the printer.";
inline std::string bambu_upload_failed(std::string_view reason) {
  return "The printer did not take the file: " + std::string(reason) + ".";
}

}  // namespace edition
