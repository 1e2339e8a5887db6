#pragma once

// The joints the skeleton writers take for the end site of the joint above
// them rather than for a joint: a leaf the skeleton readers made of a
// file's end site, named after its joint with "_End", that does not move.
// Every other joint is written as one, a leaf joint with an end site of the
// format's own beyond it, so no joint of a scene is lost in a file.

class ZevNode;

bool ZevIsEndSiteNode(ZevNode& node);
