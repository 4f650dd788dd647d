#include "platform/html/DomDocument.h"

#include <gtest/gtest.h>

using kp::html::DomDocument;
using kp::html::HtmlElem;

TEST(DomDocument, Placeholder) { DomDocument d; EXPECT_EQ(d.address(), "about:blank"); }
