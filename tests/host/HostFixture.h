// A fixture project in a temporary folder: the demo project (device 1, type
// 116, four keys) plus a second device (type 84, six keys, 01.01.002).
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include "host/HostProject.h"
#include "host/ProductData.h"
#include "platform/ets2cdi/EtsDatabase.h"

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("fixture.etsdb")).toStdString();
        std::string error;
        ASSERT_TRUE(product_.Load(DOVRA_PRODUCT_DATA_FILE, error)) << error;
        ASSERT_TRUE(host::CreateDemoProject(path_, product_, host::DemoOptions{}, error)) << error;
        etsdb::Database db;
        ASSERT_TRUE(db.Open(path_));
        second_ = host::AddDevice(db, 84, 6, 2, "Zweites Gerät", "Zeile 1\r\nZeile 2");
        ASSERT_GT(second_, 0);
    }

    std::string Dir() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
    std::string path_;
    host::ProductData product_;
    std::int64_t second_ = 0;
};
