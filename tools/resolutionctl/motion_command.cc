// `motion`: the motion-detection size of channel 1.
#include <resolution.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "common/alloc.h"
#include "output.h"
#include "query_options.h"

namespace ctl {

int run_motion(Invocation &inv) {
  QueryOptions o;
  // Null because this command adds no options of its own; the channel is fixed.
  o.parse(inv, nullptr,
          "Shows the motion-detection size, derived from channel 1's list and the aspect class "
          "of its default.");
  const Served served = o.serve_query(inv);
  // NULL when channel 1 has no list.
  const res::CString text(resolution_motion_detection_resolution());
  if (inv.json) {
    JsonDocument doc;
    add_served(doc, served);
    guint width = 0, height = 0;
    // Both numbers must be read: "640x360" converts two and gives 640 and 360, while "640"
    // converts one and ends as a JSON null, as does a missing text.
    if (text && std::sscanf(text.get(), "%ux%u", &width, &height) == 2)
      doc.member_size("size", width, height);
    else
      doc.member_null("size");
    doc.print();
    return kExitOk;
  }
  print_heading(inv.no_header, served);
  // Plain output shows the library's text unparsed.
  std::printf("%s\n", text ? text.get() : "none");
  return kExitOk;
}

}  // namespace ctl
