// Names of the data layer's outcomes, so that a failed comparison says
// which one it met (gtest prints an enum it knows nothing of as its raw
// bytes). Found by argument-dependent lookup: include this wherever they
// are compared.
#pragma once
#include <ostream>

#include "store/head_check.h"
#include "store/list_load.h"

inline void PrintTo(ListLoad value, std::ostream* os) {
  switch (value) {
    case ListLoad::Loaded:
      *os << "ListLoad::Loaded";
      return;
    case ListLoad::NotLoaded:
      *os << "ListLoad::NotLoaded";
      return;
  }
  *os << "ListLoad(" << static_cast<int>(value) << ")";
}

inline void PrintTo(ListSave value, std::ostream* os) {
  switch (value) {
    case ListSave::Saved:
      *os << "ListSave::Saved";
      return;
    case ListSave::Failed:
      *os << "ListSave::Failed";
      return;
    case ListSave::Refused:
      *os << "ListSave::Refused";
      return;
  }
  *os << "ListSave(" << static_cast<int>(value) << ")";
}

inline void PrintTo(HeadCompare value, std::ostream* os) {
  switch (value) {
    case HeadCompare::Same:
      *os << "HeadCompare::Same";
      return;
    case HeadCompare::Differs:
      *os << "HeadCompare::Differs";
      return;
    case HeadCompare::NotCompared:
      *os << "HeadCompare::NotCompared";
      return;
  }
  *os << "HeadCompare(" << static_cast<int>(value) << ")";
}

inline void PrintTo(ContentCompare value, std::ostream* os) {
  switch (value) {
    case ContentCompare::Recorded:
      *os << "ContentCompare::Recorded";
      return;
    case ContentCompare::Same:
      *os << "ContentCompare::Same";
      return;
    case ContentCompare::Differs:
      *os << "ContentCompare::Differs";
      return;
  }
  *os << "ContentCompare(" << static_cast<int>(value) << ")";
}
