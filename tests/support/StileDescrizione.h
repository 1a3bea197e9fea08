#pragma once
// The check of the description beside a code box: blue text in a single
// sunken border.
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <gtest/gtest.h>

inline void VerificaStileDescrizione(const QLabel* l) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->palette().color(QPalette::WindowText).name(), "#0000ff");
    EXPECT_EQ(l->frameShape(), QFrame::Panel);
    EXPECT_EQ(l->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(l->lineWidth(), 1);
}
