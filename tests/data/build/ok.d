module ok;

void main()
{
}
