#include "Session.h"

namespace wadrin {

Session::Session()
    : MyQuery1(MyConnection1, QStringLiteral("MyQuery1")),
      MyQuery2(MyConnection1, QStringLiteral("MyQuery2")),
      MyQuery7(MyConnection1, QStringLiteral("MyQuery7")),
      MyQuery16(MyConnection1, QStringLiteral("MyQuery16")) {}

std::uint64_t Session::executions() const {
    return MyQuery1.executions() + MyQuery2.executions() + MyQuery7.executions() +
           MyQuery16.executions();
}

}  // namespace wadrin
