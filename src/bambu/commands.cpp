// The page's commands for printers in LAN mode, and the table of their sessions by serial number.
#include <map>
#include <memory>
#include <vector>

#include "bambu.h"
#include "bambu/rules.h"
#include "bambu/session.h"
#include "edition.h"
#include "guarded.h"
#include "json.h"
#include "printers/certificate_pins.h"

namespace bambu {
namespace {

constexpr char sessions_broken[] = "The printer sessions are unusable after an earlier failure. Restart Corvantile.";

using Table = std::map<std::string, std::shared_ptr<Session>>;

Guarded<Table>& sessions() {
  // The pins outlive the sessions, whose threads check certificates until they are joined.
  static_cast<void>(printers::certificate_pins());
  static Guarded<Table> table;
  return table;
}

// The session for the printer, a new one when none is running for its serial at this id and address.
Result<std::shared_ptr<Session>> session_for(const std::string& id, const std::string& url, const std::string& serial) {
  if (!is_usable_serial(serial)) return fail(edition::bambu_serial_refused);
  auto host = host_of(url);
  if (!host) return fail(edition::printer_address_refused);
  std::shared_ptr<Session> replaced;
  std::shared_ptr<Session> session;
  {
    auto table = sessions().lock(sessions_broken);
    if (!table) return fail(table.error());
    auto& running = (**table)[serial];
    if (running && (running->printer().id != id || running->printer().url != url || running->ended()))
      replaced = std::move(running);
    if (!running) running = std::make_shared<Session>(Printer{id, url, serial, *host});
    session = running;
  }
  if (replaced) replaced->stop();
  return session;
}

}  // namespace

Result<std::string> bambu_report(const std::string& id, const std::string& url, const std::string& serial) {
  auto session = session_for(id, url, serial);
  if (!session) return fail(session.error());
  return (*session)->report();
}

Status bambu_command(const std::string& id, const std::string& url, const std::string& serial,
                     const std::string& command) {
  if (!json::parse(command, nullptr, false).is_object()) return fail(edition::bambu_command_refused);
  auto session = session_for(id, url, serial);
  if (!session) return fail(session.error());
  return (*session)->publish(command);
}

void end_sessions_of(const std::string& id) {
  std::vector<std::shared_ptr<Session>> ended;
  {
    auto table = sessions().lock(sessions_broken);
    if (!table) return;
    for (auto it = (*table)->begin(); it != (*table)->end();) {
      if (it->second->printer().id == id) {
        ended.push_back(std::move(it->second));
        it = (*table)->erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& session : ended) session->stop();
}

}  // namespace bambu
