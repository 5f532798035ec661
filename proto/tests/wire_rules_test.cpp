// Wire rules of the generated classes.
