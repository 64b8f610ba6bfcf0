// A graph as a picture to take away: what the graph shows, with a title, axis labels and a
// legend drawn around it.
#pragma once

#include <string>
#include <vector>

struct GraphCaption
{
    std::string title;          // Windows-1252, as every text of the program
    std::string xLabel, yLabel; // the axes' names with their units
    struct Entry
    {
        std::string name;
        int colour; // 0xRRGGBB, as the trace or plot is drawn
    };
    std::vector<Entry> legend;
};

// The graph as drawn now, at its size on the screen, with the caption around it, as PNG bytes.
// 0 on success; a negative panel services error otherwise.
int GetGraphPicturePNG(int panel, int control, const GraphCaption &caption, std::string *bytes);
