/*
 * Defines the nodes' virtual destructor, which leaves the point alone.
 */
#include "lines/TimeLineNode.h"

TimeLineNode::~TimeLineNode() = default;
