// The bridge reads request bodies in parallel but dispatches a window's requests in the order the page
// sent them; the save commands rely on it when they take the entry's edit generation as saved.
#include <gtest/gtest.h>

#include "platform/request_order.h"
#include "store/autosave_fixture.h"

namespace tw {
namespace {

using testing::AutosaveTest;

class OrderedSaveTest : public AutosaveTest {};

// Save on a large text, then a keystroke: the keystroke's small body is read first.
TEST_F(OrderedSaveTest, AnEditReportedAfterASaveRequestIsNeverCountedAsSaved) {
  open_untitled();
  edit(3);
  RequestOrder order;
  const uint64_t save = order.admit();
  const uint64_t keystroke = order.admit();
  std::optional<AnswerSlot> saved;
  order.ready(keystroke, [&] { edit(4); });
  EXPECT_EQ(entry().edit_generation, 3u) << "the keystroke waits for the save sent before it";
  order.ready(save, [&] {
    saved = start("save_untitled_vellum", {{"content", std::string(5 << 20, 'x')}, {"languageHint", "auto"}});
  });
  ASSERT_TRUE(saved);
  ASSERT_FALSE(saved->wait().is_error());
  EXPECT_EQ(entry().saved_generation, 3u);
  EXPECT_EQ(entry().edit_generation, 4u) << "the keystroke is not in the saved text and stays unsaved";
  EXPECT_EQ(order.in_flight(), 0u);
}

}  // namespace
}  // namespace tw
