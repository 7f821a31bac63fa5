// The product data of the display device family, read from the data file
// beside etshost (productdata.txt; its head describes the format).
#pragma once

#include <string>
#include <vector>

namespace host {

struct ProductType {
    int typeNumber = 0;
    std::string name;
};

struct ProductParameter {
    int displayOrder = -1;  // -1 = none
    int index = -1;         // -1 = none
    std::string name;
    int defaultValue = 0;
};

struct ProductObject {
    int displayOrder = 0;
    int value = 0;
    int objectNumber = 0;
    int typeCode = 0;
    std::string name;
    std::string functionText;
};

struct ProductData {
    std::vector<ProductType> types;
    std::vector<ProductParameter> parameters;
    std::vector<ProductObject> objects;

    // Reads and checks the file; false with a German message in `error`.
    bool Load(const std::string& path, std::string& error);
    // Parses the text of a data file.
    bool Parse(const std::string& text, std::string& error);

    const ProductType* FindType(int typeNumber) const;
    const ProductParameter* FindDisplayOrder(int displayOrder) const;
};

}  // namespace host
