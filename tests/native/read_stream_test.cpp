/*
 * Runs shell::gtk::read_stream over a custom GInputStream that fails after four bytes and over a
 * memory stream of 200,000 bytes. The first shows that bytes already read do not hide a later
 * error, the second that the pieces are joined complete and in order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shell/gtk/glib_ptr.h"

namespace {

using shell::gtk::ObjectPtr;

// A stream that gives a few bytes and then fails, as a body whose sender went away part-way.
struct FailingStream {
  // Has to come first, since GObject and failing_read cast between the parent and the whole
  // instance.
  GInputStream parent;
  // GObject allocates zeroed memory and runs no C++ constructor, so the false comes from the
  // zeroing.
  bool gave = false;
};
struct FailingStreamClass {
  GInputStreamClass parent;
};

G_DEFINE_TYPE(FailingStream, failing_stream, G_TYPE_INPUT_STREAM)

gssize failing_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<FailingStream*>(stream);
  if (!self->gave && count >= 4) {
    self->gave = true;
    std::memcpy(buffer, "part", 4);
    return 4;
  }
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "the sender went away");
  return -1;
}

void failing_stream_class_init(FailingStreamClass* type) { type->parent.read_fn = failing_read; }
void failing_stream_init(FailingStream*) {}

TEST(ReadStream, FailsWhenTheStreamFailsPartWay) {
  ObjectPtr<GInputStream> stream(G_INPUT_STREAM(g_object_new(failing_stream_get_type(), nullptr)));
  auto read = shell::gtk::read_stream(stream.get());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "the sender went away");
}

TEST(ReadStream, ReadsEveryPieceOfALongStream) {
  Bytes data(200'000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference.
  g_bytes_unref(bytes);
  auto read = shell::gtk::read_stream(stream.get());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, data);
}

}  // namespace
