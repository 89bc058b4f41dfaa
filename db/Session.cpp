#include "Session.h"

namespace wadrin {

Session::Session()
    : MyQuery1(MyConnection1, QStringLiteral("MyQuery1")),
      MyQuery2(MyConnection1, QStringLiteral("MyQuery2")),
      MyQuery3(MyConnection1, QStringLiteral("MyQuery3")),
      MyQuery7(MyConnection1, QStringLiteral("MyQuery7")),
      MyQuery16(MyConnection1, QStringLiteral("MyQuery16")),
      MyQuery55(MyConnection1, QStringLiteral("MyQuery55")),
      MyQuery66(MyConnection1, QStringLiteral("MyQuery66")),
      MyBABQ1(MyConnection1, QStringLiteral("MyBABQ1")) {}

std::uint64_t Session::executions() const {
    return MyQuery1.executions() + MyQuery2.executions() + MyQuery3.executions() +
           MyQuery7.executions() + MyQuery16.executions() + MyQuery55.executions() +
           MyQuery66.executions() + MyBABQ1.executions();
}

}  // namespace wadrin
