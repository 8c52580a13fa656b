/*
 * Finds, saves and removes keyring entries by turning libsecret's asynchronous calls into blocking
 * ones with a time limit. Each public function fixes one deadline and takes the shared keyring's
 * turn; that deadline covers the wait for the turn and every call made within it, so a save that
 * clears and then stores has 5 seconds in all. While a call is pending, the calling thread
 * iterates a private main context, where the callback delivers the result. State shared between
 * waiter and callback lets either one finish first.
 */
#include "platform/credentials.h"

#include <libsecret/secret.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "edition.h"
#include "platform/glib_owners.h"
#include "platform/session_bus.h"

namespace platform::credentials {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds answer_limit{5};

const SecretSchema* schema() {
  // Static, so the pointer given to libsecret stays valid after a caller has stopped waiting. With
  // SECRET_SCHEMA_NONE a search matches the schema's name as well as the attributes: changing the
  // name would hide the entries already saved. The null name ends the list.
  static const SecretSchema credential{"app.corvantile.desktop.Credential",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"url", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"apiType", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &credential;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

Attributes attributes(std::initializer_list<std::pair<const char*, std::string_view>> pairs) {
  // The table frees its keys and values with g_free, so both go in as heap copies. The values are
  // views that need not end in a zero byte, hence the copy by length.
  Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (const auto& [name, value] : pairs)
    g_hash_table_insert(table.get(), g_strdup(name), g_strndup(value.data(), value.size()));
  return table;
}

std::string attribute(GHashTable* table, const char* name) {
  // The looked-up text still belongs to the table; returning a string copies it. An attribute the
  // entry lacks reads as an empty string.
  const auto* value = static_cast<const char*>(g_hash_table_lookup(table, name));
  return value ? value : "";
}

// One call of libsecret's asynchronous API as its callback leaves it. Shared with the callback,
// which can come after the caller stopped waiting: then it only lets go of the result.
struct Pending {
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  // Null until the callback has run, which is what `wait` loops on.
  ObjectPtr<GAsyncResult> result;
};

void finished(GObject*, GAsyncResult* result, gpointer data) {
  // `data` is the heap-allocated shared pointer that `wait` released; taking it back here frees it
  // once the callback ends. The result needs a reference of its own, since the one lent to the
  // callback may be gone after it returns.
  std::unique_ptr<std::shared_ptr<Pending>> pending(static_cast<std::shared_ptr<Pending>*>(data));
  (*pending)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
}

// Does nothing itself: the timer only has to become ready so that a blocking iteration returns.
gboolean wake(gpointer) { return G_SOURCE_REMOVE; }

// Starts a call: given the cancellable, the callback and its data.
using Begin = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// `context` as the thread's default while it lives: libsecret's callbacks come to it.
class ThreadDefault {
 public:
  // An asynchronous call remembers the thread's default context when it starts, so this must be in
  // place before any call begins. Push and pop have to pair up on the same thread, which is why
  // copies are forbidden.
  explicit ThreadDefault(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context); }
  ~ThreadDefault() { g_main_context_pop_thread_default(context_); }
  ThreadDefault(const ThreadDefault&) = delete;
  ThreadDefault& operator=(const ThreadDefault&) = delete;

 private:
  GMainContext* context_;
};

// The keyring's calls run one at a time on a main context of their own, on the caller's thread,
// so the window's loop and the pool's threads never wait on each other's callbacks.
class Keyring {
 public:
  // Runs `work` with the keyring's turn, taken before `deadline` or not at all.
  template <typename T>
  Result<T> with_turn(Clock::time_point deadline, const std::function<Result<T>(Keyring&)>& work) {
    if (session_bus_address().empty()) return fail(edition::keyring_failed("there is no session bus"));
    // The mutex is not recursive: `work` must use the keyring it is given and not call `with_turn`
    // again.
    std::unique_lock turn(turn_, std::defer_lock);
    if (!turn.try_lock_until(deadline)) return fail(edition::keyring_too_slow);
    // Declared after the lock and so destroyed before it: the context is popped from this thread
    // before another one can get the turn and push it.
    ThreadDefault current(context_);
    return work(*this);
  }

  // Starts the call and waits for its result until the deadline.
  Result<ObjectPtr<GAsyncResult>> wait(Clock::time_point deadline, const Begin& begin) {
    auto pending = std::make_shared<Pending>();
    begin(pending->cancellable.get(), finished, std::make_unique<std::shared_ptr<Pending>>(pending).release());
    // An iteration can end for other events than the result or the timer, so both the result and
    // the time left are looked at again each round. The result comes first: one that arrived just
    // at the deadline still counts.
    while (!pending->result) {
      // Rounded up, so 0.4 ms left waits 1 ms, where rounding down would give 0 and stop early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        // Cancelling only requests the end. The callback may run in a later caller's iteration of
        // this context, and its own share of `pending` keeps the state alive until then.
        g_cancellable_cancel(pending->cancellable.get());
        return fail(edition::keyring_too_slow);
      }
      GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
      g_source_set_callback(timer, wake, nullptr, nullptr);
      g_source_attach(timer, context_);
      g_main_context_iteration(context_, TRUE);
      // A timer that has not fired would otherwise stay attached and wake later rounds; unref
      // alone drops only this function's reference.
      g_source_destroy(timer);
      g_source_unref(timer);
    }
    return std::move(pending->result);
  }

 private:
  std::timed_mutex turn_;
  GMainContext* context_ = g_main_context_new();  // lives as long as the process
};

Keyring& keyring() {
  static auto* shared = new Keyring();  // never destroyed: a late callback may still reach it
  return *shared;
}

// The failure of a finished call: its error's text, or `otherwise` when it gave none.
Error failure_of(GError* error, const char* otherwise) {
  // Keeps the message alive until the returned error has been built from it.
  ErrorPtr owned(error);
  return fail(edition::keyring_failed(error ? error->message : otherwise));
}

Status clear(Keyring& ring, Clock::time_point deadline, std::string_view service, std::string_view user) {
  // Only service and user are matched, so entries that differ in url or apiType go too. The caller
  // already holds the turn, which lets `save` clear and store without another thread's keyring
  // call in between.
  Attributes which = attributes({{"service", service}, {"user", user}});
  auto finished_call = ring.wait(deadline, [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
    secret_password_clearv(schema(), which.get(), cancel, callback, data);
  });
  if (!finished_call) return fail(finished_call.error());
  GError* error = nullptr;
  secret_password_clear_finish(finished_call->get(), &error);  // false with no error: nothing was there
  if (error) return failure_of(error, "");
  return done();
}

Result<std::optional<Credential>> find_in(Keyring& ring, Clock::time_point deadline, std::string_view service,
                                          std::string_view user) {
  Attributes which = attributes({{"service", service}, {"user", user}});
  auto searched = ring.wait(deadline, [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
    // Without SECRET_SEARCH_ALL at most one match comes back, and without
    // SECRET_SEARCH_LOAD_SECRETS it comes without its secret, so a second call below fetches that.
    // Time spent unlocking counts against the deadline.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK);
    secret_password_searchv(schema(), which.get(), flags, cancel, callback, data);
  });
  if (!searched) return fail(searched.error());
  GError* error = nullptr;
  GList* found = secret_password_search_finish(searched->get(), &error);
  if (error) return failure_of(error, "");
  std::unique_ptr<GList, ListFree> items(found);
  if (!found) return std::optional<Credential>();

  // Borrowed from the list, so `items` must outlive every use of it.
  auto* item = SECRET_RETRIEVABLE(found->data);
  Attributes read(secret_retrievable_get_attributes(item));
  auto retrieved = ring.wait(deadline, [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
    secret_retrievable_retrieve_secret(item, cancel, callback, data);
  });
  if (!retrieved) return fail(retrieved.error());
  // `error` can be reused because it is still null here: a failed search has already returned.
  SecretValue* value = secret_retrievable_retrieve_secret_finish(item, retrieved->get(), &error);
  if (!value) return failure_of(error, "the saved entry holds no secret");
  std::unique_ptr<SecretValue, SecretValueUnref> secret(value);
  // Null when the value's content type is not plain text. The text belongs to the value, so
  // `secret` must live until the credential has copied it.
  const char* text = secret_value_get_text(value);
  if (!text) return fail(edition::keyring_failed("the saved entry is not text"));
  return std::optional<Credential>(Credential{attribute(read.get(), "service"), attribute(read.get(), "user"),
                                              attribute(read.get(), "url"), attribute(read.get(), "apiType"), text});
}

}  // namespace

Result<std::optional<Credential>> find(std::string_view service, std::string_view user) {
  auto deadline = Clock::now() + answer_limit;
  return keyring().with_turn<std::optional<Credential>>(
      deadline, [&](Keyring& ring) { return find_in(ring, deadline, service, user); });
}

Status save(const Credential& credential) {
  auto deadline = Clock::now() + answer_limit;
  return keyring().with_turn<Done>(deadline, [&](Keyring& ring) -> Status {
    // A store replaces only an entry with the same attributes, and url is one of them: saving a
    // printer again with a new url would leave two entries for `find` to choose from.
    if (auto cleared = clear(ring, deadline, credential.service, credential.user); !cleared) return cleared;
    Attributes what = attributes({{"service", credential.service},
                                  {"user", credential.user},
                                  {"url", credential.url},
                                  {"apiType", credential.api_type}});
    // Shown by keyring programs and not used for lookups; service "Corvantile printer" and user
    // "p1" give "Corvantile printer (p1)".
    std::string label = credential.service + " (" + credential.user + ")";
    auto stored = ring.wait(deadline, [&](GCancellable* cancel, GAsyncReadyCallback callback, gpointer data) {
      secret_password_storev(schema(), what.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                             credential.secret.c_str(), cancel, callback, data);
    });
    if (!stored) return fail(stored.error());
    GError* error = nullptr;
    if (!secret_password_store_finish(stored->get(), &error)) return failure_of(error, "the entry was not kept");
    return done();
  });
}

Status forget(std::string_view service, std::string_view user) {
  auto deadline = Clock::now() + answer_limit;
  return keyring().with_turn<Done>(deadline,
                                   [&](Keyring& ring) { return clear(ring, deadline, service, user); });
}

}  // namespace platform::credentials
