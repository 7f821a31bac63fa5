// One QApplication for the widget tests of this program (offscreen).
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test";
            static char* argv[] = {name, nullptr};
            App = new QApplication(argc, argv);
        }
    }
    QApplication* App = nullptr;
};
